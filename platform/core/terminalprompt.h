#pragma once

#include "platform/core/export.h"

#include <QString>

namespace platform::core {

// Writes `prompt` to standard error and reads one line from standard input
// with the terminal's echo turned off (when standard input is a terminal);
// the terminal is put back afterwards, also when SIGINT or SIGTERM interrupts
// the prompt. The line's bytes are wiped once decoded (UTF-8), without its
// line break.
VANDRA_EXPORT QString promptWithoutEcho(const QString &prompt);

} // namespace platform::core
