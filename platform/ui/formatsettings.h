#pragma once

#include <QChar>
#include <QString>

namespace platform::ui {

// Process-wide locale settings that formatting and parsing read (dates in
// dataset fields and parameters, currency display). One copy per process,
// touched only from the user-interface thread; a change holds for everyone
// from then on.
struct FormatSettings
{
    QString shortDateFormat; // Qt date pattern, e.g. "dd/MM/yyyy"
    QString longTimeFormat;  // Qt time pattern, e.g. "HH:mm:ss"
    QChar decimalSeparator;
    QChar thousandSeparator;
    QString currencyString; // symbol written before the amount
    int currencyDecimals = 2;

    // Settings taken from the system locale (QLocale::system()).
    static FormatSettings fromSystemLocale();
};

// The settings of this process; created from the system locale on first use.
FormatSettings &formatSettings();

} // namespace platform::ui
