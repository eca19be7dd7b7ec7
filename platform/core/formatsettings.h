#pragma once

#include <QChar>
#include <QString>

namespace platform::core {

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

// Without TZ the C library looks at /etc/localtime again for every local date
// conversion, and rows carry many dates; naming the file once lets it read the
// zone a single time. The platform library does this when it loads
// (localzone.cpp); calling it again does nothing.
void cacheLocalTimeZone();

} // namespace platform::core
