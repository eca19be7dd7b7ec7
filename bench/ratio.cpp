#include "bench/ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace vandra::bench {

namespace {

enum Clock { Real, Cpu };

// The console output, plus the time of one iteration of every run by
// function name, on the wall clock and in CPU time of the measuring thread:
// the median over repetitions (the median aggregate when only aggregates are
// reported). A loaded machine makes single runs noisy, and its wall clock
// counts the time other processes ran.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double times[] = {run.real_accumulated_time / double(run.iterations),
                                    run.cpu_accumulated_time / double(run.iterations)};
            for (const Clock clock : {Real, Cpu}) {
                if (run.run_type == Run::RT_Iteration)
                    m_times[clock][run.run_name.function_name].push_back(times[clock]);
                else if (run.aggregate_name == "median")
                    m_medians[clock][run.run_name.function_name] = times[clock];
            }
        }
    }

    std::map<std::string, double> seconds(Clock clock) const
    {
        std::map<std::string, double> result = m_medians[clock];
        for (auto [name, times] : m_times[clock]) {
            std::sort(times.begin(), times.end());
            const size_t n = times.size();
            result[name] = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        }
        return result;
    }

private:
    std::map<std::string, std::vector<double>> m_times[2];
    std::map<std::string, double> m_medians[2];
};

} // namespace

int run(int argc, char **argv, const std::vector<Ratio> &ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::map<std::string, double> seconds = reporter.seconds(Real);
    const std::map<std::string, double> cpu = reporter.seconds(Cpu);
    for (const Ratio &ratio : ratios) {
        const auto subject = seconds.find(ratio.subject);
        const auto baseline = seconds.find(ratio.baseline);
        if (subject == seconds.end() || baseline == seconds.end() || baseline->second <= 0) {
            std::printf("ratio %s / %s: not measured in this run\n", ratio.subject.c_str(),
                        ratio.baseline.c_str());
            continue;
        }
        const double cpuBaseline = cpu.at(ratio.baseline);
        std::printf("ratio %s / %s = %.2f (cpu %.2f)\n", ratio.subject.c_str(),
                    ratio.baseline.c_str(), subject->second / baseline->second,
                    cpuBaseline > 0 ? cpu.at(ratio.subject) / cpuBaseline : 0.0);
    }
    return 0;
}

} // namespace vandra::bench
