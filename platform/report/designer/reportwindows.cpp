/*
 * Hands Report its ways to open the preview and designer and to run a preparation; the last shows
 * progress over the window active when the preparation starts, not the one active at installation.
 */
#include "platform/report/designer/reportwindows.h"

#include "platform/report/designer/designer.h"
#include "platform/report/engine/report.h"
#include "platform/report/preview/preview.h"
#include "platform/report/preview/previewprogress.h"

#include <QApplication>

namespace platform::report {

void installReportWindows()
{
    Report::setWindows({
        .preview = &Preview::open,
        .designer = &Designer::open,
        .prepare =
            [](Report &report, bool clearLastReport) {
                return prepareWithProgress(report, QApplication::activeWindow(), clearLastReport);
            },
    });
}

} // namespace platform::report
