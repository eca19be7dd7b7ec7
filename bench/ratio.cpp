#include "bench/ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace vandra::bench {

namespace {

// The console output, plus the time of one iteration of every plain run
// (not aggregates) by function name.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            seconds[run.run_name.function_name] =
                run.real_accumulated_time / double(run.iterations);
        }
    }

    std::map<std::string, double> seconds;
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
    for (const Ratio &ratio : ratios) {
        const auto subject = reporter.seconds.find(ratio.subject);
        const auto baseline = reporter.seconds.find(ratio.baseline);
        if (subject == reporter.seconds.end() || baseline == reporter.seconds.end() ||
            baseline->second <= 0) {
            std::printf("ratio %s / %s: not measured in this run\n", ratio.subject.c_str(),
                        ratio.baseline.c_str());
            continue;
        }
        std::printf("ratio %s / %s = %.2f\n", ratio.subject.c_str(), ratio.baseline.c_str(),
                    subject->second / baseline->second);
    }
    return 0;
}

} // namespace vandra::bench
