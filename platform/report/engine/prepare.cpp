// Preparation: a report model and its data become a document of pages.
//
// The run works on a copy of the model, so that what handlers and the script
// change (captions set per row) lasts from band to band within the run and
// never reaches the model. Each band is laid out in two steps: its elements
// are evaluated and measured (print metrics on a 1200 dpi reference device,
// never the screen), then placed on the page, breaking to a new page when the
// band does not fit above the page footer. Page totals are filled in once the
// page count is known.
#include "platform/report/engine/prepare.h"

#include "platform/report/engine/bandlayout.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/expression.h"
#include "platform/report/engine/measure.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/units.h"

#include <QHash>
#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform::report {

qint64 residentBytes()
{
    // Opened once per process: a run asks at every element, and opening the
    // file each time cost more than the layout. pread reads it anew.
    static std::mutex openMutex;
    static int fd = -1;
    static pid_t owner = 0;
    int statm = -1;
    {
        std::lock_guard lock(openMutex);
        if (owner != ::getpid()) { // a child reads its own
            if (fd >= 0)
                ::close(fd);
            fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
            owner = ::getpid();
        }
        statm = fd;
    }
    return residentBytesOf(statm);
}

qint64 residentBytesOf(int statmFd)
{
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (statmFd < 0)
        return 0;
    char text[128] = {};
    const ssize_t got = ::pread(statmFd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    long long size = 0, resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2)
        return 0;
    return qint64(resident) * pageSize;
}

QString memoryLimitMessage(qint64 budgetBytes, const QString &where)
{
    return QStringLiteral("El informe necesitó más de %1 MB de memoria y se detuvo en «%2»; "
                          "revise el guion o los textos de ese elemento.")
        .arg(budgetBytes / (1024 * 1024))
        .arg(where);
}

QString timeLimitMessage(std::chrono::milliseconds limit, const QString &where)
{
    return QStringLiteral("El informe tardó más de %1 segundos en prepararse y se detuvo en «%2».")
        .arg(double(limit.count()) / 1000.0)
        .arg(where);
}

namespace {

// Watches a run from a thread of its own: once it passes its time or its
// memory, the script under way is interrupted (a script's own loop, or one
// native call, never returns to the engine otherwise), and the run stops at
// its next check.
class RunGuard
{
public:
    RunGuard(const PrepareLimits &limits, ScriptHost *script)
        : m_limits(limits), m_script(script), m_start(std::chrono::steady_clock::now()),
          m_baseline(residentBytes()), m_thread([this] { watch(); })
    {
    }
    ~RunGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    bool late() const { return std::chrono::steady_clock::now() - m_start >= m_limits.time; }
    qint64 used() const { return qMax<qint64>(0, residentBytes() - m_baseline); }
    qint64 bytesLeft() const { return m_limits.memoryBytes - used(); }
    bool overMemory() const { return m_overMemory.load() || used() > m_limits.memoryBytes; }
    const PrepareLimits &limits() const { return m_limits; }

private:
    void watch()
    {
        constexpr auto kEvery = std::chrono::milliseconds(5);
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, kEvery, [this] { return m_stop; })) {
            const bool memory = used() > m_limits.memoryBytes;
            if (memory)
                m_overMemory = true;
            if ((memory || late()) && m_script && !m_interrupted) {
                m_interrupted = true;
                m_script->interrupt();
            }
        }
    }

    PrepareLimits m_limits;
    ScriptHost *m_script;
    std::chrono::steady_clock::time_point m_start;
    qint64 m_baseline;
    std::atomic<bool> m_overMemory{false};
    bool m_interrupted = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is set
};

// The user's cancel, from the progress callback.
struct Cancelled
{
};

// The band the report's rows are counted by: its first top-level master.
QString firstMaster(const ReportModel &model)
{
    for (const Band &band : model.bands)
        if (band.kind == BandKind::MasterData && band.masterBand.isEmpty())
            return band.name;
    return QString();
}

class Run
{
public:
    Run(const ReportModel &model, const PrepareContext &context)
        : m_run(model), m_context(context),
          m_now(context.now.isValid() ? context.now : QDateTime::currentDateTime()),
          m_doc(std::make_unique<Document>()), m_guard(context.limits, context.script),
          m_cursors(context.cursor),
          m_expressions(ExpressionSources{
              &m_run,
              &m_cursors,
              context.getValue,
              [this] { return m_page; },
              [this](const QString &band) { return m_printed.value(band); },
              firstMaster(model),
              m_now,
          }),
          m_layout(*m_doc, m_measurer, m_expressions, m_cursors, m_run.page.printableWidthMm(),
                   BandLayout::Hooks{
                       [this](Element &element) { beforePrint(element); },
                       [this](const QString &where) { checkLimits(where); },
                   })
    {
        m_doc->title = model.title;
        m_doc->preparedAt = m_now;
    }

    std::unique_ptr<Document> execute();

private:
    void beginPage();
    void endPage(bool last);
    bool beforePrint(Band &band);
    void beforePrint(Element &element);
    bool printBand(Band &band);
    void placeBandAt(Band &band, double y);
    bool runDataBand(Band &band, bool topLevel);
    QList<Band *> detailsOf(const Band &band);
    void callScript(const QString &procedure, const QString &senderName);
    // Throws when the run passed its time or memory, naming `where`.
    void checkLimits(const QString &where);
    // Between long stretches of one element's work: limits and the user's
    // cancel.
    void pulse();

    ReportModel m_run;
    const PrepareContext &m_context;
    QDateTime m_now;
    std::unique_ptr<Document> m_doc;
    Measurer m_measurer;
    RunGuard m_guard;
    CursorLookup m_cursors;
    Expressions m_expressions;
    BandLayout m_layout;
    QString m_under; // the element or band being laid out

    QSizeF m_pageSize;
    double m_left = 0, m_top = 0, m_bottom = 0; // printable area, mm from the page's corner
    double m_y = 0;                             // where the next band goes
    double m_footerHeight = 0;
    int m_page = 0; // 1-based number of the page being built, 0 before the first
    bool m_pageOpen = false;
    bool m_atPageTop = true;
    bool m_cancelled = false;
    QHash<QString, int> m_printed; // prints per band name
    int m_rows = 0;
    int m_totalRows = 0;
};

void Run::checkLimits(const QString &where)
{
    const PrepareLimits &limits = m_guard.limits();
    if (m_guard.overMemory())
        throw ReportError(memoryLimitMessage(limits.memoryBytes, where));
    if (m_guard.late())
        throw ReportError(timeLimitMessage(limits.time, where));
}

void Run::pulse()
{
    checkLimits(m_under);
    if (m_context.progress && !m_context.progress(PrepareProgress{m_page, m_rows, m_totalRows}))
        throw Cancelled();
}

void Run::callScript(const QString &procedure, const QString &senderName)
{
    try {
        m_context.script->call(procedure, senderName);
    } catch (const ReportError &) {
        // Interrupted for the run's limits: said as such.
        checkLimits(senderName);
        throw;
    }
    checkLimits(senderName);
}

void Run::placeBandAt(Band &band, double y)
{
    double height = 0;
    const QList<Placed> placed = m_layout.layout(band, height);
    m_layout.place(placed, m_doc->lastPage(), m_left, y);
}

void Run::beginPage()
{
    ++m_page;
    m_doc->addPage(m_pageSize);
    m_pageOpen = true;
    m_y = m_top;
    m_atPageTop = true;
    for (Band &band : m_run.bands)
        if (band.kind == BandKind::PageHeader && band.visible &&
            (m_page > 1 || m_run.page.headerOnFirstPage))
            printBand(band);
    if (m_page == 1)
        for (Band &band : m_run.bands)
            if (band.kind == BandKind::ReportTitle && band.visible)
                printBand(band);
    for (Band &band : m_run.bands)
        if (band.kind == BandKind::ColumnHeader && band.visible)
            printBand(band);
    m_atPageTop = true;
}

void Run::endPage(bool last)
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    if (last && !m_run.page.footerOnLastPage)
        return;
    double y = m_bottom - m_footerHeight;
    for (Band &band : m_run.bands)
        if (band.kind == BandKind::PageFooter && band.visible) {
            if (!beforePrint(band))
                continue;
            placeBandAt(band, y);
            y += band.heightMm;
            m_printed[band.name] += 1;
        }
}

// The element's handlers and script run before it is evaluated.
void Run::beforePrint(Element &element)
{
    m_under = element.name;
    if (element.BeforePrint)
        element.BeforePrint(element);
    if (!element.scriptOnBeforePrint.isEmpty() && m_context.script)
        callScript(element.scriptOnBeforePrint, element.name);
}

// The band's handlers run; false when one of them suppressed this print.
bool Run::beforePrint(Band &band)
{
    m_under = band.name;
    bool print = band.visible;
    if (band.BeforePrint)
        band.BeforePrint(band, print);
    if (!band.scriptOnBeforePrint.isEmpty() && m_context.script)
        callScript(band.scriptOnBeforePrint, band.name);
    checkLimits(band.name);
    return print && band.visible;
}

bool Run::printBand(Band &band)
{
    if (!beforePrint(band))
        return false;
    const bool pageBand = band.kind == BandKind::PageHeader ||
                          band.kind == BandKind::ColumnHeader || band.kind == BandKind::ReportTitle;
    if (!m_pageOpen)
        beginPage();
    if (band.startNewPage && !m_atPageTop && !pageBand) {
        endPage(false);
        beginPage();
    }
    double height = 0;
    QList<Placed> placed = m_layout.layout(band, height);
    const double limit = m_bottom - m_footerHeight;
    if (!pageBand && !m_atPageTop && m_y + height > limit + 1e-6) {
        endPage(false);
        beginPage();
        // Page numbers and other texts of the band belong to the new page.
        placed = m_layout.layout(band, height);
    }
    m_layout.place(placed, m_doc->lastPage(), m_left, m_y);
    m_y += height;
    if (!pageBand)
        m_atPageTop = false;
    m_printed[band.name] += 1;
    if (band.AfterPrint)
        band.AfterPrint(band);
    return true;
}

QList<Band *> Run::detailsOf(const Band &band)
{
    QList<Band *> details;
    for (int i = 0; i < m_run.bands.size(); ++i) {
        Band &b = m_run.bands[i];
        if (b.kind != BandKind::DetailData && b.kind != BandKind::SubDetail)
            continue;
        QString master = b.masterBand;
        if (master.isEmpty()) // the nearest data band before it
            for (int j = i - 1; j >= 0; --j)
                if (m_run.bands.at(j).kind == BandKind::MasterData ||
                    m_run.bands.at(j).kind == BandKind::DetailData) {
                    master = m_run.bands.at(j).name;
                    break;
                }
        if (master == band.name)
            details << &b;
    }
    return details;
}

bool Run::runDataBand(Band &band, bool topLevel)
{
    if (band.dataSet.isEmpty())
        throw ReportError(
            QStringLiteral("La banda de datos \"%1\" no tiene conjunto de datos").arg(band.name));
    DataCursor *c = m_cursors.cursor(band.dataSet, band.name);
    c->open();
    const int keep = topLevel ? c->position() : -1;
    // The user's row is current again however the run ends (an error, a
    // cancel): the window behind the report shows what it showed.
    const auto restore = qScopeGuard([&] {
        if (keep <= 0)
            return;
        try {
            c->setPosition(keep);
        } catch (...) {
            // The run's own error (or none) is what the user is told.
        }
    });
    const QList<Band *> details = detailsOf(band);
    c->first();
    if (c->isEmpty()) {
        if (band.printIfEmpty)
            printBand(band);
        return true;
    }
    if (topLevel)
        m_totalRows = c->recordCount();
    while (!c->eof()) {
        bool detailRows = details.isEmpty();
        for (Band *d : details) {
            DataCursor *dc = m_cursors.cursor(d->dataSet, d->name);
            dc->open();
            detailRows = detailRows || !dc->isEmpty();
        }
        if (band.printIfDetailEmpty || detailRows) {
            printBand(band);
            for (Band *d : details)
                if (!runDataBand(*d, false))
                    return false;
        }
        if (topLevel) {
            ++m_rows;
            if (m_context.progress &&
                !m_context.progress(PrepareProgress{m_page, m_rows, m_totalRows})) {
                m_cancelled = true;
                return false;
            }
        }
        c->next();
    }
    return true;
}

std::unique_ptr<Document> Run::execute()
{
    m_pageSize = m_run.page.pageSizeMm();
    m_left = m_run.page.marginsMm.left();
    m_top = m_run.page.marginsMm.top();
    m_bottom = m_pageSize.height() - m_run.page.marginsMm.bottom();
    for (const Band &band : m_run.bands)
        if (band.kind == BandKind::PageFooter && band.visible)
            m_footerHeight += band.heightMm;
    if (m_bottom - m_top - m_footerHeight < 1)
        throw ReportError(QStringLiteral("La página del informe no deja espacio para sus bandas"));

    if (!m_run.printIfEmpty && !m_expressions.firstMaster().isEmpty()) {
        const Band *master = m_run.band(m_expressions.firstMaster());
        if (!master->dataSet.isEmpty()) {
            DataCursor *c = m_cursors.cursor(master->dataSet, master->name);
            c->open();
            if (c->isEmpty())
                return std::move(m_doc); // nothing to print: no pages
        }
    }

    m_measurer.setBounds(m_run.page.printableWidthMm(), m_bottom - m_top - m_footerHeight,
                         [this] { pulse(); });
    try {
        if (m_context.script) {
            m_context.script->setBudget([this] { return m_guard.bytesLeft(); });
            m_context.script->start(m_run);
            checkLimits(QStringLiteral("bloque principal"));
        }
        beginPage();
        for (Band &band : m_run.bands)
            if (band.kind == BandKind::MasterData && band.masterBand.isEmpty() && band.visible)
                if (!runDataBand(band, true))
                    return nullptr;
        for (Band &band : m_run.bands)
            if (band.kind == BandKind::Summary && band.visible)
                printBand(band);
        endPage(true);
    } catch (const Cancelled &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        // What the process could not have: the run ends, the program goes on.
        m_doc.reset();
        throw ReportError(QStringLiteral("No hubo memoria para preparar el informe; se detuvo en "
                                         "«%1».")
                              .arg(m_under));
    }

    const QString total = QString::number(m_doc->pageCount());
    for (int i = 0; i < m_doc->pageCount(); ++i)
        for (Primitive &p : m_doc->page(i).primitives)
            if (p.kind == Primitive::Text && p.text.contains(QChar(cTotalPagesMark))) {
                p.text.replace(QChar(cTotalPagesMark), total);
                p.shaped = m_measurer.shape(p.text, m_doc->fonts().at(p.font), p.font);
            }
    return std::move(m_doc);
}

} // namespace

std::unique_ptr<Document> prepare(const ReportModel &model, const PrepareContext &context)
{
    Run run(model, context);
    return run.execute();
}

} // namespace platform::report
