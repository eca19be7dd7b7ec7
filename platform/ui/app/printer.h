#pragma once

class QPrinter;

namespace platform::ui {

// The process's current printer: the system's default printer until a
// printer set-up dialog confirms other settings, which then stay for the
// rest of the process (what a print command reads its orientation from).
QPrinter &Printer();

} // namespace platform::ui
