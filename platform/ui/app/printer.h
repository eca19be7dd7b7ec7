#pragma once

#include "platform/core/export.h"

class QPrinter;

namespace platform::ui {

// The process's current printer: the system's default printer until a
// printer set-up dialog confirms other settings, which then stay for the
// rest of the process (what a print command reads its orientation from).
VANDRA_EXPORT QPrinter &Printer();

} // namespace platform::ui
