#include "platform/core/formatsettings.h"

#include <QLocale>
#include <QtGlobal>

namespace platform::core {

FormatSettings FormatSettings::fromSystemLocale()
{
    const QLocale locale = QLocale::system();
    FormatSettings s;
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.longTimeFormat = locale.timeFormat(QLocale::LongFormat);
    // Qt's long time format carries a zone name ("t"); a field's text never shows one.
    s.longTimeFormat.remove(QLatin1Char('t'));
    s.longTimeFormat = s.longTimeFormat.trimmed();
    s.decimalSeparator = locale.decimalPoint().at(0);
    s.thousandSeparator = locale.groupSeparator().isEmpty() ? QChar(u',') : locale.groupSeparator().at(0);
    s.currencyString = locale.currencySymbol(QLocale::CurrencySymbol);
    if (s.currencyString.isEmpty() || s.currencyString == QStringLiteral("¤"))
        s.currencyString = QStringLiteral("$");
    return s;
}

FormatSettings &formatSettings()
{
    static FormatSettings settings = FormatSettings::fromSystemLocale();
    return settings;
}

void cacheLocalTimeZone()
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace platform::core
