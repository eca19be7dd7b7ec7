#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Text of values as fields and parameters write and read it, after the
// process's format settings (platform::core::formatSettings()). Internal to
// platform/db.
namespace platform::db::valuetext {

// The short date, followed by a blank and the long time when the time is
// not midnight; empty for an invalid date-time.
QString dateTime(const QDateTime &value);
// The date-time that a text in the short date format (optionally followed
// by the time, with or without seconds) stands for; a two-digit year of the
// format also accepts four digits.
std::optional<QDateTime> parseDateTime(const QString &text);

// General format: up to 15 significant digits, the process's decimal
// separator, no thousands separator.
QString number(double value);
// Decimal text with an optional sign, the process's decimal separator and
// an optional exponent; no thousands separator.
std::optional<double> parseNumber(const QString &text);

// Currency format: sign, currency symbol, thousands separators, the
// currency decimals.
QString currency(double value);

} // namespace platform::db::valuetext
