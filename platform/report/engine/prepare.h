#pragma once

#include "platform/core/export.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/expression.h"
#include "platform/report/engine/model.h"

#include <QDateTime>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace platform::report {

class DataCursor;

// Runs a report's script events. The engine calls start() once per run, with
// the run's copy of the model (whose elements the script may change), then
// call() for every band or element event that names a procedure.
class VANDRA_EXPORT ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    virtual void start(ReportModel &run) = 0;
    virtual void call(const QString &procedure, const QString &senderName) = 0;
    // The bytes the run may still take (called on the run's thread): a
    // script refuses what would pass it in one step. Set before start().
    virtual void setBudget(std::function<qint64()> bytesLeft) { (void)bytesLeft; }
    // Stops the script under way as soon as it can; called from another
    // thread when the run passed its limits.
    virtual void interrupt() {}
};

// What one preparation may take, scripts and layout together.
struct VANDRA_EXPORT PrepareLimits
{
    std::chrono::milliseconds time{60000};
    // Memory the process grows by while preparing: script heap and prepared
    // pages.
    qint64 memoryBytes = qint64(512) * 1024 * 1024;
};

struct VANDRA_EXPORT PrepareProgress
{
    int pages = 0;     // pages begun so far
    int rows = 0;      // master rows printed so far
    int totalRows = 0; // rows of the first master dataset
};

struct VANDRA_EXPORT PrepareContext
{
    // The cursor of a report dataset name; nullptr when the report has none.
    std::function<DataCursor *(const QString &name)> cursor;
    // Value of a variable: receives the name and the slot, which it may fill.
    std::function<void(const QString &name, QVariant &value)> getValue;
    ScriptHost *script = nullptr;
    // Called now and then (after each master row); false cancels the run.
    std::function<bool(const PrepareProgress &)> progress;
    // [DATE], [TIME] and the document's time stamp; invalid: the current time.
    QDateTime now;
    PrepareLimits limits;
};

// Prepares `model` into pages: bands in printing order, data bands walking
// their cursors, growing and shifting elements, page breaks with the page
// header and footer repeated, [PAGE#] and [TOTALPAGES#] filled in after
// pagination. Returns nullptr when the progress callback cancelled. Raises
// ReportError for an unknown dataset, field or band, a script error, or a
// run past its limits (naming the element or band under way).
// Opens no dialog and processes no events.
VANDRA_EXPORT std::unique_ptr<Document> prepare(const ReportModel &model,
                                                const PrepareContext &context);

// The memory this process holds now (resident pages), in bytes.
VANDRA_EXPORT qint64 residentBytes();
// The same of the process whose open /proc/PID/statm is `statmFd` (0 when
// it cannot be read).
qint64 residentBytesOf(int statmFd);
// What the user is told when a run passed its memory or its time in `where`.
QString memoryLimitMessage(qint64 budgetBytes, const QString &where);
QString timeLimitMessage(std::chrono::milliseconds limit, const QString &where);

} // namespace platform::report
