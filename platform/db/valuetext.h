#pragma once

#include "platform/core/export.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Text of values as fields and parameters write and read it, after the
// process's format settings (platform::core::formatSettings()). Internal to
// platform/db.
namespace platform::db::valuetext {

// FormatSettings::dateTimeText and parseDateTime of the process's settings.
VANDRA_EXPORT QString dateTime(const QDateTime &value);
VANDRA_EXPORT std::optional<QDateTime> parseDateTime(const QString &text);

// General format: up to 15 significant digits, the process's decimal
// separator, no thousands separator.
VANDRA_EXPORT QString number(double value);
// Decimal text with an optional sign, the process's decimal separator and
// an optional exponent; no thousands separator.
VANDRA_EXPORT std::optional<double> parseNumber(const QString &text);

// Currency format: sign, thousands separators, the currency decimals and the
// currency symbol where the settings place it.
VANDRA_EXPORT QString currency(double value);
// An amount as the currency format writes it, or as a plain number: the
// currency symbol where the settings place it (or left out), and thousands
// separators only between whole groups of three digits.
VANDRA_EXPORT std::optional<double> parseCurrency(const QString &text);

} // namespace platform::db::valuetext
