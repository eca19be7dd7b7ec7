// The window's actions (the sign-on, sign-on and open, a move, a post, a delete, a lookup
// list, the report of 1,000 rows) over HTTP to an app server on loopback,
// straight and through a proxy that delays every chunk 20 ms each way (a
// 40 ms round trip: a branch office on a VPN). Each prints its seconds and
// its requests; the ratios say how much slower the slow link makes each.
#include "bench/ratio.h"
#include "bench/requests/delayproxy.h"
#include "host/general/Ugnnorma.h"
#include "tests/forms/windowactions.h"
#include "tests/host/general/generalfixture.h"

#include <QApplication>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Named
{
    WindowAction action;
    const char *name;
};

const Named kActions[] = {
    {WindowAction::SignOn, "SignOn"},
    {WindowAction::OpenCompany1, "OpenCompany1"},
    {WindowAction::OpenCompany2, "OpenCompany2"},
    {WindowAction::NextRow, "NextRow"},
    {WindowAction::EditAndPost, "EditAndPost"},
    {WindowAction::Delete, "Delete"},
    {WindowAction::LookupList, "LookupList"},
    {WindowAction::Report, "Report"},
};

constexpr int kRoundTrips[] = {0, 40};

std::string benchName(const char *action, int roundTrip)
{
    return std::string(action) + "/rtt:" + std::to_string(roundTrip) + "ms";
}

void runAction(benchmark::State &state, WindowAction action, int roundTrip)
{
    for (auto _ : state) {
        GeneralFixture fixture(Backend{false, true});
        addManyRows(fixture.server);
        std::optional<DelayProxy> proxy;
        if (roundTrip > 0) {
            proxy.emplace(quint16(QUrl(fixture.server.httpAddress()).port()),
                          std::chrono::milliseconds(roundTrip / 2));
            Ugnnorma::gStParSrv = QStringLiteral("http://127.0.0.1:%1").arg(proxy->port());
        }
        const ActionRun run = runWindowAction(fixture, action);
        if (!run.failure.isEmpty()) {
            // Read when the run is reported, after this frame.
            static std::string message;
            message = run.failure.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
        state.counters["requests"] = double(run.requests.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<vandra::bench::Ratio> ratios;
    for (const Named &a : kActions) {
        for (const int roundTrip : kRoundTrips) {
            benchmark::RegisterBenchmark(benchName(a.name, roundTrip).c_str(), runAction, a.action,
                                         roundTrip)
                ->UseManualTime()
                ->Iterations(2)
                ->Unit(benchmark::kMillisecond);
        }
        ratios.push_back({benchName(a.name, 40), benchName(a.name, 0)});
    }
    return vandra::bench::run(argc, argv, ratios);
}
