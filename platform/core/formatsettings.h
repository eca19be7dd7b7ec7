#pragma once

#include "platform/core/export.h"

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace platform::core {

// Where the currency symbol goes, as the locale writes an amount.
enum class CurrencyPlacement {
    Before,       // "$1,00"
    BeforeSpaced, // "$ 1,00"
    After,        // "1,00€"
    AfterSpaced,  // "1,00 €"
};

// Process-wide locale settings that formatting and parsing read (dates in
// dataset fields, parameters and notes, numbers, currency display). One copy
// per process, touched only from the user-interface thread; a change holds
// for everyone from then on.
//
// The suite speaks Spanish whatever the machine's locale: a process whose
// locale is not Spanish (C/POSIX on servers and containers) formats with a
// Spanish locale chosen by a setting, or with the suite's own default.
struct VANDRA_EXPORT FormatSettings
{
    QLocale locale;          // names of months and days, the a. m./p. m. texts
    QString shortDateFormat; // Qt date pattern, e.g. "dd/MM/yyyy"
    QString longTimeFormat;  // Qt time pattern, e.g. "HH:mm:ss"
    QChar decimalSeparator;
    QChar thousandSeparator;
    QString currencyString; // the currency symbol
    CurrencyPlacement currencyPlacement = CurrencyPlacement::Before;
    int currencyDecimals = 2;

    // The settings of one locale, as it writes dates, times and amounts.
    static FormatSettings fromLocale(const QLocale &locale);
    // The suite's own default: Spanish names, "dd/MM/yyyy", "HH:mm:ss",
    // comma decimals, dot thousands and "$" before the amount.
    static FormatSettings suiteDefault();
    // The name of the locale the suite's default borrows its names from.
    static QString suiteLocaleName();
    // The settings a process uses: its own locale when that is Spanish;
    // otherwise the locale `fallbackName` names ("es_ES"), or the suite's
    // default when the name is empty. nullopt when the name is no Spanish
    // locale Qt knows.
    static std::optional<FormatSettings> choose(const QLocale &processLocale,
                                                const QString &fallbackName);
    // choose(QLocale::system(), {}).
    static FormatSettings fromSystemLocale();

    // The short date, followed by a blank and the long time when the time is
    // not midnight; empty for an invalid date-time. Names come from `locale`.
    QString dateTimeText(const QDateTime &value) const;
    // The short date, and the long time, with the locale's names.
    QString dateText(const QDate &value) const { return locale.toString(value, shortDateFormat); }
    QString timeText(const QTime &value) const { return locale.toString(value, longTimeFormat); }
    // The short date and the long time, always both; empty when invalid.
    QString fullDateTimeText(const QDateTime &value) const;
    // The date-time that a text in the short date format (optionally followed
    // by the time, with or without seconds) stands for; a two-digit year of
    // the format also accepts four digits.
    std::optional<QDateTime> parseDateTime(const QString &text) const;
};

// The settings of this process; created by FormatSettings::fromSystemLocale()
// on first use.
VANDRA_EXPORT FormatSettings &formatSettings();

// Whether `name` names a Spanish locale that Qt knows ("es_CO", "es-ES").
VANDRA_EXPORT bool isSpanishLocaleName(const QString &name);

// Without TZ the C library looks at /etc/localtime again for every local date
// conversion, and rows carry many dates; naming the file once lets it read the
// zone a single time. The platform library does this when it loads
// (localzone.cpp); calling it again does nothing.
VANDRA_EXPORT void cacheLocalTimeZone();

} // namespace platform::core
