#pragma once

#include "platform/core/export.h"

#include <QSqlError>
#include <QString>
#include <QStringList>

namespace appserver {

// What the user reads when the database fails: Spanish, saying what to do,
// without the driver's English text, a connection URL or a credential. The
// driver's own text goes to the server's log (standard error) instead.

// The failure to `what` ("guardar el registro") as the user reads it.
VANDRA_EXPORT QString databaseMessage(const QString &what, const QSqlError &error);

// The failure to open the database, whose name (`displayName`, never with a
// password) only the log receives.
VANDRA_EXPORT QString openFailureMessage(const QString &displayName, const QSqlError &error);

// What a change of a read-only database is answered with.
VANDRA_EXPORT QString readOnlyDatabaseMessage();

// Writes the driver's text of a failure to the server's log.
VANDRA_EXPORT void logDatabaseFailure(const QString &what, const QSqlError &error);

// While one lives, the failures its thread meets are held back from the log:
// work that may fail only because it was done already (a change sent again)
// drops them once it knows; any other failure is logged when it ends.
class VANDRA_EXPORT HeldFailureLog final
{
public:
    HeldFailureLog();
    ~HeldFailureLog();
    HeldFailureLog(const HeldFailureLog &) = delete;
    HeldFailureLog &operator=(const HeldFailureLog &) = delete;

    // Forgets what it holds: those failures were expected.
    void drop() noexcept { m_lines.clear(); }

private:
    friend void logDatabaseFailure(const QString &, const QSqlError &);
    QStringList m_lines;
    HeldFailureLog *m_outer;
};

} // namespace appserver
