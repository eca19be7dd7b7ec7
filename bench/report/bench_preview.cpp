// How long the preview takes to show a page of the parameters report after a
// page turn and after a zoom, as the user meets it: from the key press (or
// the zoom button) to the end of the window's repaint that painted the page
// area and handed it to the screen (the offscreen platform, on a full-HD
// screen), against a bare widget of the same size that paints the same page
// at the same scale. The window is the preview at its opening size and
// maximised; between turns the event loop runs until the window is idle, as
// it is while the user reads, or ("held key") for what is left of the 33 ms
// between the presses of a key held down (auto-repeat at 30 a second).
// Prints each median, 99th percentile and longest turn (the 99th percentile
// should stay within one frame, 16 ms), the ratios and which widgets painted
// per turn.

#include "bench/ratio.h"
#include "tests/platform/report/reportfixture.h"

#include "platform/report/engine/document.h"
#include "platform/report/preview/preview.h"
#include "platform/report/preview/previewpageview.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace platform::report;

namespace {

struct Fixture
{
    std::unique_ptr<ReportFixture> report;
    std::unique_ptr<Preview> preview;
};
Fixture *g = nullptr;
std::map<std::string, std::vector<double>> g_times;        // milliseconds per turn
std::map<std::string, std::map<QString, double>> g_paints; // paints per turn by widget

// Sees the window's repaints: which widgets paint, and when the last
// repaint that painted the page area ended (paint and flush included).
class Watch final : public QObject
{
public:
    explicit Watch(Preview *preview) : m_window(preview), m_page(preview->pageView()->viewport())
    {
        m_window->installEventFilter(this);
        qApp->installEventFilter(this);
    }

    QElapsedTimer clock;
    qint64 pageShown = -1; // nanoseconds on `clock`, -1 until the page area painted
    std::map<QString, int> paints;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            ++paints[name(object)];
            if (object == m_page)
                m_pagePainted = true;
        }
        if (object == m_window && event->type() == QEvent::UpdateRequest && !m_inside) {
            // Handled here to see when it ends.
            m_inside = true;
            m_pagePainted = false;
            static_cast<QObject *>(m_window)->event(event);
            m_inside = false;
            if (m_pagePainted)
                pageShown = clock.nsecsElapsed();
            return true;
        }
        return false;
    }

private:
    static QString name(QObject *object)
    {
        const QString own = object->objectName();
        QString parent = object->parent() ? object->parent()->objectName() : QString();
        if (parent.isEmpty() && object->parent())
            parent = QString::fromLatin1(object->parent()->metaObject()->className());
        return (own.isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : own) +
               QStringLiteral(" in ") + parent;
    }

    QWidget *m_window;
    QWidget *m_page;
    bool m_inside = false;
    bool m_pagePainted = false;
};
Watch *g_watch = nullptr;

// The event loop run until a pass paints nothing: what waits after a turn
// (the page list's pictures) is done before the next one.
void settle()
{
    for (int i = 0; i < 200; ++i) {
        g_watch->paints.clear();
        QApplication::processEvents();
        QApplication::processEvents();
        if (g_watch->paints.empty())
            return;
    }
}

void sized(bool maximised)
{
    if (maximised)
        g->preview->showMaximized();
    else
        g->preview->showNormal();
    settle();
    QApplication::processEvents();
    settle();
}

// The event loop run (blocking, as it waits for input) until `ms` after
// `since` started.
void runUntil(const QElapsedTimer &since, int ms)
{
    const qint64 left = ms - since.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int cRepeatMs = 33; // a held key's auto-repeat

// One turn: `input` sent as the platform would, then the posted events
// handled until the page area was painted and handed to the screen.
void timed(benchmark::State &state, const std::string &name, bool maximised, bool held,
           const std::function<void(int)> &input)
{
    sized(maximised);
    auto &times = g_times[name];
    std::map<QString, double> &paints = g_paints[name];
    int turns = 0;
    int i = 0;
    QElapsedTimer lastPress;
    lastPress.start();
    for (auto _ : state) {
        if (held)
            runUntil(lastPress, cRepeatMs);
        else
            settle();
        lastPress.start();
        g_watch->paints.clear();
        g_watch->pageShown = -1;
        g_watch->clock.start();
        input(i++);
        for (int pass = 0; pass < 100 && g_watch->pageShown < 0; ++pass)
            QApplication::processEvents();
        // Repaints posted by the turn itself are still the turn's.
        QApplication::processEvents();
        if (g_watch->pageShown < 0) {
            state.SkipWithError("the page area was not painted");
            break;
        }
        times.push_back(double(g_watch->pageShown) / 1e6);
        state.SetIterationTime(double(g_watch->pageShown) / 1e9);
        for (const auto &[widget, count] : g_watch->paints)
            paints[widget] += count;
        ++turns;
    }
    for (auto &[widget, count] : paints)
        count /= std::max(1, turns);
}

PreviewPageView *view()
{
    return g->preview->pageView();
}

// Down the pages and back up, a key press each.
void pageKey(int i)
{
    const int pages = view()->pageCount();
    const bool down = (i / (pages - 1)) % 2 == 0;
    QTest::keyClick(view(), down ? Qt::Key_PageDown : Qt::Key_PageUp);
}

void TurnPage(benchmark::State &state)
{
    view()->setZoomMode(PreviewPageView::FitWidth);
    view()->setCurrentPage(0);
    view()->setFocus();
    timed(state, "TurnPage", false, false, pageKey);
}

void TurnPageMaximised(benchmark::State &state)
{
    view()->setZoomMode(PreviewPageView::FitWidth);
    view()->setCurrentPage(0);
    view()->setFocus();
    timed(state, "TurnPageMaximised", true, false, pageKey);
}

void TurnPageHeldKey(benchmark::State &state)
{
    view()->setZoomMode(PreviewPageView::FitWidth);
    view()->setCurrentPage(0);
    view()->setFocus();
    timed(state, "TurnPageHeldKey", true, true, pageKey);
}

void Zoom(benchmark::State &state)
{
    view()->setZoom(1.0);
    view()->setCurrentPage(1);
    QAction *in = g->preview->findChild<QAction *>(QStringLiteral("zoomIn"));
    QAction *out = g->preview->findChild<QAction *>(QStringLiteral("zoomOut"));
    timed(state, "Zoom", true, false, [&](int i) { (i % 2 ? out : in)->trigger(); });
}

// The same page painted by a widget that does nothing else.
class BarePage final : public QWidget
{
public:
    int page = 0;
    double unitsPerMm = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        g->report->report.preparedDocument()->paintPage(page, painter, unitsPerMm);
    }
};

void BarePaint(benchmark::State &state)
{
    // The size and scale the preview shows the page at when maximised.
    sized(true);
    view()->setZoomMode(PreviewPageView::FitWidth);
    BarePage bare;
    bare.resize(view()->viewport()->size());
    bare.unitsPerMm = view()->zoom() * bare.logicalDpiX() / 25.4;
    bare.show();
    for (int i = 0; i < 50 && !(bare.windowHandle() && bare.windowHandle()->isExposed()); ++i)
        QApplication::processEvents();
    const int pages = view()->pageCount();
    auto &times = g_times["BarePaint"];
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bare.page = i++ % pages;
        bare.repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// A full-HD screen at 96 dpi for the offscreen platform.
QString screenConfig(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return path;
}

} // namespace

// Enough turns for a 99th percentile of several of them; the time of each
// is the turn's own (what happens between turns is not counted).
BENCHMARK(TurnPage)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
BENCHMARK(TurnPageMaximised)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
BENCHMARK(TurnPageHeldKey)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
BENCHMARK(Zoom)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();
BENCHMARK(BarePaint)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();

int main(int argc, char **argv)
{
    const QTemporaryDir dir;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig(dir).toLocal8Bit());
    QApplication app(argc, argv);
    Fixture fixture;
    g = &fixture;
    fixture.report = std::make_unique<ReportFixture>(60);
    if (!fixture.report->report.prepareReport()) {
        std::fputs("bench_preview: the report was not prepared\n", stderr);
        return 1;
    }
    fixture.preview = std::make_unique<Preview>();
    fixture.preview->setReport(&fixture.report->report);
    fixture.preview->show();
    if (!QTest::qWaitForWindowExposed(fixture.preview.get())) {
        std::fputs("bench_preview: the window was not shown\n", stderr);
        return 1;
    }
    Watch watch(fixture.preview.get());
    g_watch = &watch;
    std::printf("pages: %d, window %dx%d, maximised ", view()->pageCount(),
                fixture.preview->width(), fixture.preview->height());
    fixture.preview->showMaximized();
    settle();
    std::printf("%dx%d\n", fixture.preview->width(), fixture.preview->height());

    const int rc = vandra::bench::run(
        argc, argv,
        {{"TurnPage", "BarePaint"}, {"TurnPageMaximised", "BarePaint"}, {"Zoom", "BarePaint"}});
    for (auto &[name, times] : g_times) {
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        const size_t p99 = std::min(times.size() - 1, size_t(0.99 * double(times.size())));
        std::printf("%s: median %.2f ms, p99 %.2f ms, max %.2f ms (p99 within a frame: 16 ms)\n",
                    name.c_str(), times[times.size() / 2], times[p99], times.back());
    }
    for (const auto &[name, paints] : g_paints) {
        std::printf("%s paints per turn:", name.c_str());
        for (const auto &[widget, count] : paints)
            std::printf(" %s %.2f;", qPrintable(widget), count);
        std::printf("\n");
    }
    fixture.preview.reset();
    return rc;
}
