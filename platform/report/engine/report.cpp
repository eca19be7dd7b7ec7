// The report component: model, datasets, variables and prepared document.
#include "platform/report/engine/report.h"

#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/datasetadapter.h"
#include "platform/report/engine/isolatedprepare.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/script.h"
#include "platform/report/engine/template.h"

#include <QHash>

namespace platform::report {

namespace {
// The set lives in a function-local static, built on first use, so another file's static
// initialiser may call setWindows() whatever order the files initialise in.
Report::Windows &installedWindows()
{
    static Report::Windows windows;
    return windows;
}
} // namespace

Report::Report(QObject *parent) : QObject(parent) {}

Report::~Report() = default;

// The signal goes out after the assignment, so a slot that reads model() sees the new one. The
// file name and the prepared document stay as they were.
void Report::setModel(ReportModel model)
{
    m_model = std::move(model);
    Q_EMIT modelReplaced();
}

void Report::loadFromFile(const QString &path)
{
    // If loadTemplate throws, neither the model nor the file name has changed. A successful load
    // does not emit modelReplaced, unlike setModel().
    m_model = loadTemplate(path);
    m_fileName = path;
}

void Report::saveToFile(const QString &path) const
{
    saveTemplate(m_model, path);
}

void Report::addDataSet(DataSetAdapter *adapter)
{
    if (adapter && !m_adapters.contains(adapter))
        m_adapters.append(adapter);
}

void Report::removeDataSet(DataSetAdapter *adapter)
{
    m_adapters.removeAll(adapter);
}

void Report::bindDataSet(const QString &name, db::DataSet *dataSet)
{
    // An adapter this report owns is reused and just pointed at the new dataset. One that belongs
    // to somebody else is taken off the list, not deleted or altered, and an owned adapter takes
    // over its name.
    DataSetAdapter *adapter = findDataSet(name);
    if (!adapter || adapter->parent() != this) {
        if (adapter)
            removeDataSet(adapter);
        adapter = new DataSetAdapter(this);
        adapter->UserName = name;
        addDataSet(adapter);
    }
    adapter->DataSet = dataSet;
}

QList<DataSetAdapter *> Report::dataSets() const
{
    QList<DataSetAdapter *> list;
    // The list holds QPointers, which turn null when an adapter is deleted elsewhere; those
    // entries are skipped here and stay in the list.
    for (const auto &a : m_adapters)
        if (a)
            list << a.data();
    return list;
}

DataSetAdapter *Report::findDataSet(const QString &name) const
{
    for (const auto &a : m_adapters)
        if (a && a->UserName == name)
            return a.data();
    return nullptr;
}

QVariant Report::variableValue(const QString &name) const
{
    // Without a handler, or when it leaves the slot alone, the caller gets an invalid QVariant.
    QVariant slot;
    if (OnGetValue)
        OnGetValue(name, slot);
    return slot;
}

bool Report::prepareReport(bool clearLastReport)
{
    // Discarding comes before BeforePrint, so a handler that refuses the run still leaves the
    // report without a document when clearLastReport is set.
    if (clearLastReport)
        m_document.reset();
    if (BeforePrint) {
        bool print = true;
        BeforePrint(*this, print);
        if (!print)
            return false;
    }
    // One cursor per dataset for the run, made when first asked for.
    QHash<QString, std::shared_ptr<DataCursor>> cursors;
    // The map is captured by reference, so this function must not be kept beyond prepareReport().
    // An unknown name gives null and is not stored.
    const auto cursor = [this, &cursors](const QString &name) -> DataCursor * {
        auto found = cursors.constFind(name);
        if (found != cursors.constEnd())
            return found.value().get();
        DataSetAdapter *adapter = findDataSet(name);
        if (!adapter)
            return nullptr;
        std::shared_ptr<DataCursor> c = adapter->cursor();
        cursors.insert(name, c);
        return c.get();
    };
    QStringList names;
    for (DataSetAdapter *a : dataSets()) {
        names << a->UserName;
        // Made before the run moves any dataset: a cursor holds its dataset's
        // controls (see DataSetCursor).
        if (a->DataSet)
            cursor(a->UserName);
    }
    const auto getValue = [this](const QString &name, QVariant &value) {
        if (OnGetValue)
            OnGetValue(name, value);
    };
    PrepareContext context;
    context.cursor = cursor;
    context.getValue = getValue;
    context.progress = OnProgress;
    context.now = fixedNow;
    context.limits = limits;
    std::unique_ptr<Document> document;
    // In the helper branch context.script stays null. In the other, the script object lives just
    // for that block, which prepare() does not outlast.
    if (preparesInHelper(m_model)) {
        // A script can take any memory in one call: it runs where the
        // system can bound it and end it.
        document = prepareInHelper(m_model, context, names);
    } else {
        ReportScript script(cursor, names, getValue);
        context.script = &script;
        document = prepare(m_model, context);
    }
    // The datasets' controls show where the run left each dataset.
    for (const std::shared_ptr<DataCursor> &c : std::as_const(cursors))
        c->release();
    // A null document means the run was cancelled; the assignment is skipped, so with
    // clearLastReport false the earlier document survives.
    if (!document)
        return false;
    m_document = std::move(document);
    return true;
}

void Report::showReport(bool clearLastReport)
{
    const Windows &w = windows();
    // Checked before preparing, so a missing preview fails at once instead of after a long run.
    if (!w.preview)
        throw ReportError(QStringLiteral("La vista previa no está disponible"));
    if (clearLastReport || !m_document) {
        const bool prepared =
            w.prepare ? w.prepare(*this, clearLastReport) : prepareReport(clearLastReport);
        if (!prepared)
            return;
    }
    // A copy: the preview may install other windows while it runs.
    const Handler preview = w.preview;
    preview(*this);
}

void Report::designReport()
{
    // Held as a copy for the same reason as in showReport(): the handler may call setWindows() and
    // replace the stored one while it runs.
    const Handler designer = windows().designer;
    if (!designer)
        throw ReportError(QStringLiteral("El diseñador de informes no está disponible"));
    designer(*this);
}

void Report::setPreparedDocument(std::shared_ptr<const Document> document)
{
    m_document = std::move(document);
}

void Report::setWindows(Windows windows)
{
    // The whole set is replaced: passing just a preview also clears the designer and the prepare
    // handler.
    installedWindows() = std::move(windows);
}

const Report::Windows &Report::windows()
{
    return installedWindows();
}

} // namespace platform::report
