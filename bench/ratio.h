#pragma once

#include <string>
#include <vector>

namespace vandra::bench {

// A benchmark compared with its baseline: after the run, the mean time of
// one iteration of `subject` divided by that of `baseline`.
struct Ratio
{
    std::string subject;  // benchmark function name, as registered
    std::string baseline; // benchmark function name, as registered
};

// Runs the registered benchmarks (command-line options as Google Benchmark
// takes them) with the console reporter, then prints one line per ratio:
//   ratio <subject> / <baseline> = <value>
// A ratio whose benchmarks did not both run (a filter) is reported as such.
int run(int argc, char **argv, const std::vector<Ratio> &ratios);

} // namespace vandra::bench
