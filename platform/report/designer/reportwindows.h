// The windows reports open in a program with a desktop: the preview (with
// the progress dialog of a long preparation, whose "Cancelar" opens no
// preview) and the designer. A program installs them once, at its start.
#pragma once

namespace platform::report {

void installReportWindows();

} // namespace platform::report
