// How long the preview takes to show a page of the parameters report after a
// page turn and after a zoom: the synchronous repaint of its page area, on
// the offscreen platform, against a bare widget of the same size that paints
// the same page at the same scale. Prints each median, 99th percentile and
// longest repaint (the 99th percentile should stay within one frame, 16 ms),
// and the ratios.

#include "bench/ratio.h"
#include "tests/platform/report/reportfixture.h"

#include "platform/report/engine/document.h"
#include "platform/report/preview/preview.h"
#include "platform/report/preview/previewpageview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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
std::map<std::string, std::vector<double>> g_times; // milliseconds per repaint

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

void timed(benchmark::State &state, const char *name, const std::function<void(int)> &step)
{
    auto &times = g_times[name];
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        step(i++);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
}

void TurnPage(benchmark::State &state)
{
    PreviewPageView *view = g->preview->pageView();
    view->setZoomMode(PreviewPageView::FitWidth);
    const int pages = view->pageCount();
    timed(state, "TurnPage", [&](int i) {
        view->setCurrentPage(i % pages);
        view->viewport()->repaint();
    });
}

void Zoom(benchmark::State &state)
{
    PreviewPageView *view = g->preview->pageView();
    view->setCurrentPage(1);
    timed(state, "Zoom", [&](int i) {
        view->setZoom(i % 2 ? 1.25 : 1.0);
        view->viewport()->repaint();
    });
}

void BarePaint(benchmark::State &state)
{
    PreviewPageView *view = g->preview->pageView();
    BarePage bare;
    bare.resize(view->viewport()->size());
    // The scale the preview shows the page at after TurnPage (fit width).
    view->setZoomMode(PreviewPageView::FitWidth);
    bare.unitsPerMm = view->zoom() * bare.logicalDpiX() / 25.4;
    bare.show();
    for (int i = 0; i < 50 && !(bare.windowHandle() && bare.windowHandle()->isExposed()); ++i)
        QApplication::processEvents();
    const int pages = view->pageCount();
    timed(state, "BarePaint", [&](int i) {
        bare.page = i % pages;
        bare.repaint();
    });
}

} // namespace

BENCHMARK(TurnPage)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Zoom)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BarePaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture fixture;
    g = &fixture;
    fixture.report = std::make_unique<ReportFixture>(60);
    if (!fixture.report->report.prepareReport()) {
        std::fputs("bench_preview: the report was not prepared\n", stderr);
        return 1;
    }
    fixture.preview = std::make_unique<Preview>();
    fixture.preview->resize(1000, 900);
    fixture.preview->setReport(&fixture.report->report);
    fixture.preview->show();
    QApplication::processEvents();
    std::printf("pages: %d\n", fixture.preview->pageView()->pageCount());

    const int rc =
        vandra::bench::run(argc, argv, {{"TurnPage", "BarePaint"}, {"Zoom", "BarePaint"}});
    for (auto &[name, times] : g_times) {
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        const size_t p99 = std::min(times.size() - 1, size_t(0.99 * double(times.size())));
        std::printf("%s: median %.2f ms, p99 %.2f ms, max %.2f ms (p99 within a frame: 16 ms)\n",
                    name.c_str(), times[times.size() / 2], times[p99], times.back());
    }
    fixture.preview.reset();
    return rc;
}
