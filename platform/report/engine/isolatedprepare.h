#pragma once

#include "platform/core/export.h"

// The preparation of a report with a script, in a process of its own.
//
// QJSEngine has no heap limit: one native call of a script (a string
// doubled, a JSON text, a split) can take gigabytes before it returns to the
// engine. So a report whose template has a script is prepared by a helper
// program (vandra-report-prepare, installed beside the platform library)
// that the operating system can bound and end: its own watchdog ends it past
// the memory budget, the parent watches its memory and time as well, and
// the user's cancel ends it. The helper reads the data from the parent's
// cursors, one message per move, and hands the pages back as a prepared
// report; the user's window and data are never in the process that ran out.

#include "platform/report/engine/document.h"
#include "platform/report/engine/model.h"
#include "platform/report/engine/prepare.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform::report {

// What the helper's run took, for tests and diagnostics.
struct VANDRA_EXPORT HelperOutcome
{
    qint64 peakBytes = 0;     // the helper's peak resident memory
    qint64 baselineBytes = 0; // what it held when its run began
    bool ended = false;       // ended from outside (limits, cancel) rather than finished
};

// Whether `model` is prepared in the helper: it has a script, and no
// handler of C++ code, which only the calling process can run.
VANDRA_EXPORT bool preparesInHelper(const ReportModel &model);

// Where the helper program is: beside the platform library, in the build
// tree and installed alike; VANDRA_REPORT_HELPER names another (tests).
VANDRA_EXPORT QString preparationHelperPath();

// prepare() in the helper: `context.cursor` serves the datasets named in
// `dataSetNames`, `context.getValue` the variables, `context.progress` sees
// the helper's progress (and a false ends it); `context.script` is not used
// (the helper runs the model's script itself). Raises ReportError as
// prepare() does, and with a Spanish message when the helper cannot start,
// ends abnormally or answers what is not a message of ours. Returns
// nullptr when cancelled. The cursors are where they were when it ends.
VANDRA_EXPORT std::unique_ptr<Document> prepareInHelper(const ReportModel &model,
                                                        const PrepareContext &context,
                                                        const QStringList &dataSetNames,
                                                        HelperOutcome *outcome = nullptr);

// The helper's side: serves one preparation over the socket `fd` and
// returns the process's exit code. Needs a QGuiApplication (fonts).
VANDRA_EXPORT int runPreparationHelper(int fd);

} // namespace platform::report
