#include "platform/core/formatsettings.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

namespace platform::core {

namespace {

// The locale whose names and separators the suite's default borrows.
const char *const kSuiteLocale = "es_CO";

// Qt's long time formats carry a zone ("t"), some in brackets ("H:mm:ss (t)");
// a field's text never shows a zone, so the zone goes with its brackets.
QString withoutZone(QString format)
{
    static const QRegularExpression zone(QStringLiteral(R"(\s*[(\[]?\s*t+\s*[)\]]?)"));
    format.remove(zone);
    return format.trimmed();
}

// "AP" and "ap" force the case of the a.m./p.m. text ("A. M."); "Ap" writes
// it as the locale spells it ("a. m.").
QString localeAmPm(QString format)
{
    static const QRegularExpression amPm(QStringLiteral("AP|ap|aP"));
    format.replace(amPm, QStringLiteral("Ap"));
    return format;
}

CurrencyPlacement placementOf(const QLocale &locale, const QString &symbol)
{
    const QString sample = locale.toCurrencyString(1.0, symbol);
    const qsizetype at = sample.indexOf(symbol);
    const qsizetype digit = sample.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
    if (at < 0 || digit < 0)
        return CurrencyPlacement::Before;
    if (at < digit) {
        const QChar next = sample.at(at + symbol.size());
        return next.isSpace() ? CurrencyPlacement::BeforeSpaced : CurrencyPlacement::Before;
    }
    return at > 0 && sample.at(at - 1).isSpace() ? CurrencyPlacement::AfterSpaced
                                                 : CurrencyPlacement::After;
}

// Qt reads "yy" as 19yy; the year a two-digit text means is the one within
// 80 years before and 20 after this year, as users expect of "5/1/26".
QDate inCurrentWindow(QDate date)
{
    const int last = QDate::currentDate().year() + 20;
    const int year = last - ((last - date.year()) % 100 + 100) % 100;
    return QDate(year, date.month(), date.day());
}

// Users type the a.m./p.m. text with plain blanks where the locale spells it
// with no-break spaces ("a.\u00A0m.").
QString withLocaleAmPm(const QLocale &locale, QString text)
{
    for (const QString &spelled : {locale.amText(), locale.pmText()}) {
        QString typed = spelled;
        typed.replace(QChar(0x00A0), u' ');
        if (typed != spelled)
            text.replace(typed, spelled, Qt::CaseInsensitive);
    }
    return text;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale &locale)
{
    FormatSettings s;
    s.locale = locale;
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.longTimeFormat = localeAmPm(withoutZone(locale.timeFormat(QLocale::LongFormat)));
    s.decimalSeparator = locale.decimalPoint().at(0);
    // Some locales group with a (narrow) no-break space; a plain blank is
    // what users type and what every font has.
    const QString group = locale.groupSeparator();
    s.thousandSeparator = group.isEmpty() ? QChar(u',') : group.at(0);
    if (s.thousandSeparator.isSpace())
        s.thousandSeparator = u' ';
    s.currencyString = locale.currencySymbol(QLocale::CurrencySymbol);
    if (s.currencyString.isEmpty() || s.currencyString == QStringLiteral("¤"))
        s.currencyString = QStringLiteral("$");
    s.currencyPlacement = placementOf(locale, s.currencyString);
    return s;
}

QString FormatSettings::suiteLocaleName()
{
    return QString::fromLatin1(kSuiteLocale);
}

FormatSettings FormatSettings::suiteDefault()
{
    FormatSettings s = fromLocale(QLocale(QString::fromLatin1(kSuiteLocale)));
    s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    s.longTimeFormat = QStringLiteral("HH:mm:ss");
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    s.currencyString = QStringLiteral("$");
    s.currencyPlacement = CurrencyPlacement::Before;
    return s;
}

bool isSpanishLocaleName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return false;
    const QLocale locale(name.trimmed());
    return locale.language() == QLocale::Spanish;
}

std::optional<FormatSettings> FormatSettings::choose(const QLocale &processLocale,
                                                     const QString &fallbackName)
{
    const QString name = fallbackName.trimmed();
    if (!name.isEmpty() && !isSpanishLocaleName(name))
        return std::nullopt;
    if (processLocale.language() == QLocale::Spanish)
        return fromLocale(processLocale);
    if (name.isEmpty())
        return suiteDefault();
    return fromLocale(QLocale(name));
}

FormatSettings FormatSettings::fromSystemLocale()
{
    return *choose(QLocale::system(), QString());
}

QString FormatSettings::dateTimeText(const QDateTime &value) const
{
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return dateText(value.date());
    return fullDateTimeText(value);
}

QString FormatSettings::fullDateTimeText(const QDateTime &value) const
{
    if (!value.isValid())
        return {};
    return dateText(value.date()) + u' ' + timeText(value.time());
}

std::optional<QDateTime> FormatSettings::parseDateTime(const QString &typed) const
{
    const QString text = withLocaleAmPm(locale, typed);
    const bool twoDigitYear = shortDateFormat.contains(QLatin1String("yy")) &&
                              !shortDateFormat.contains(QLatin1String("yyyy"));
    QStringList dateFormats{shortDateFormat};
    // "dd/MM/yy" also takes "dd/MM/yyyy", which users type as often.
    if (twoDigitYear) {
        QString fourDigits = shortDateFormat;
        fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        dateFormats.prepend(fourDigits);
    }
    const QStringList timeFormats{longTimeFormat, QStringLiteral("H:mm:ss"),
                                  QStringLiteral("H:mm")};
    for (const QString &dateFormat : dateFormats) {
        auto dated = [&](const QDate &date) {
            return twoDigitYear && dateFormat == shortDateFormat ? inCurrentWindow(date) : date;
        };
        const QDate date = locale.toDate(text, dateFormat);
        if (date.isValid())
            return QDateTime(dated(date), QTime(0, 0));
        for (const QString &timeFormat : timeFormats) {
            const QDateTime value = locale.toDateTime(text, dateFormat + u' ' + timeFormat);
            if (value.isValid())
                return QDateTime(dated(value.date()), value.time());
        }
    }
    return std::nullopt;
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
