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
    // Nothing here may make a QLocale of the system's (a default-constructed
    // one, FormatSettings' own) before the variables are set: Qt reads them
    // once.
    const QString chosen = name.trimmed().isEmpty()
                               ? platform::core::FormatSettings::suiteLocaleName()
                               : name.trimmed();
    if (!platform::core::isSpanishLocaleName(chosen))
        return; // a name that is not Spanish is refused later, with its message
    // The C library takes its locale now, from the environment as it is; the
    // application's own setlocale() later either finds the same or, when
    // the Spanish locale is not installed, fails and leaves this one.
    std::setlocale(LC_ALL, "");
    if (!all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", QLocale(chosen).name().toLatin1() + ".UTF-8");
}
