#include "hostapp/systemlocale.h"

#include "platform/core/formatsettings.h"

#include <QLocale>

#include <clocale>

void useSpanishSystemLocale(const QString &name)
{
    // The variables Qt's system locale reads its dates from, in its order.
    const QByteArray all = qgetenv("LC_ALL");
    const QByteArray time = !all.isEmpty()                           ? all
                            : qEnvironmentVariableIsEmpty("LC_TIME") ? qgetenv("LANG")
                                                                     : qgetenv("LC_TIME");
    if (time.startsWith("es_") || time == "es")
        return;
    const auto chosen = platform::core::FormatSettings::choose(QLocale::c(), name);
    if (!chosen)
        return; // a name that is not Spanish is refused later, with its message
    // The C library takes its locale now, from the environment as it is; the
    // application's own setlocale() later either finds the same or, when
    // the Spanish locale is not installed, fails and leaves this one.
    std::setlocale(LC_ALL, "");
    if (!all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", chosen->locale.name().toLatin1() + ".UTF-8");
}
