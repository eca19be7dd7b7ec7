#pragma once

#include "platform/core/export.h"

#include <QString>

namespace platform::core {

// Removes every character up to U+0020 (blank and control characters) from
// both ends. Unlike QString::trimmed() it keeps other Unicode white space
// such as U+00A0.
VANDRA_EXPORT QString trimText(const QString &text);

// Converts decimal integer text with an optional sign ("-12", "+7", "800") to
// a 32-bit integer. Anything else (empty text, blanks, other characters, a
// value outside the 32-bit range) throws EConvertError.
VANDRA_EXPORT int toInt32(const QString &text);

} // namespace platform::core
