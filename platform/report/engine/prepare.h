#pragma once

#include "platform/core/export.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/model.h"

#include <QDateTime>
#include <QVariant>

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
};

// Prepares `model` into pages: bands in printing order, data bands walking
// their cursors, growing and shifting elements, page breaks with the page
// header and footer repeated, [PAGE#] and [TOTALPAGES#] filled in after
// pagination. Returns nullptr when the progress callback cancelled. Raises
// ReportError for an unknown dataset, field or band, or a script error.
// Opens no dialog and processes no events.
VANDRA_EXPORT std::unique_ptr<Document> prepare(const ReportModel &model,
                                                const PrepareContext &context);

// The text an element shows for a value: numbers in general format (up to 15
// significant digits, the locale's decimal separator, no thousands
// separator, no exponent below 1e15), dates in the short date format, the
// rest as text.
VANDRA_EXPORT QString valueText(const QVariant &value);

} // namespace platform::report
