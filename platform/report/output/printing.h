#pragma once

#include "platform/core/export.h"

class QPrinter;

namespace platform::report {

class PageLayout;

// Prints pages on `printer` in its current settings, honouring its page range
// and copies; each page goes on a sheet of the page's own size and
// orientation. Raises ReportError when the printer cannot be started.
VANDRA_EXPORT void printPages(const PageLayout &pages, QPrinter &printer);

} // namespace platform::report
