#pragma once

// While one lives, the process's local time is that of zone `zone` (a TZ
// name such as "Europe/Madrid"); the zone it had comes back afterwards.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class LocalZone final
{
public:
    explicit LocalZone(const QByteArray &zone)
        : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_saved;
    bool m_had;
};
