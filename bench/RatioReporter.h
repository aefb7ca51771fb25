#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ruvodavedor::bench {

// Prints the usual table, then how each measured run compares with its
// baseline from the same run of the program.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Ratio {
        std::string measured;
        std::string baseline;
    };

    explicit RatioReporter(std::vector<Ratio> ratios)
        : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Ratio& ratio : m_ratios) {
            const auto measured = m_seconds.find(ratio.measured);
            const auto baseline = m_seconds.find(ratio.baseline);
            if (measured == m_seconds.end() || baseline == m_seconds.end()) {
                continue;
            }
            std::printf("ratio %-44s / %-44s = %.2f\n", ratio.measured.c_str(),
                        ratio.baseline.c_str(), measured->second / baseline->second);
        }
        std::fflush(stdout);
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_seconds;
};

// Runs every benchmark selected on the command line through a RatioReporter.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ruvodavedor::bench
