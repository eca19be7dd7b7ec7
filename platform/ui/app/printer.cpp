// The process's current printer.
#include "platform/ui/app/printer.h"

#include <QPrinter>

namespace platform::ui {

QPrinter &Printer()
{
    // Created on first use: a QPrinter needs the application object.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

} // namespace platform::ui
