// The windows reports open in a program with a desktop: the preview (with
// the progress dialog of a long preparation, whose "Cancelar" opens no
// preview) and the designer. A program installs them once, at its start.
#pragma once

#include "platform/core/export.h"

namespace platform::report {

VANDRA_EXPORT void installReportWindows();

} // namespace platform::report
