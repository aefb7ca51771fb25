#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ruvodavedor::bench {

// Prints the usual table, then how each measured benchmark compares with its
// baseline from the same run of the program.
//
// A ratio sets the best repetition of one against the best of the other. On
// a shared machine a mean takes in whatever else ran meanwhile, and one stall
// can swing it several times over; the best of several repetitions, run in
// shuffled order so that neither side has the quiet moments to itself, is
// what the code costs. Where a benchmark repeats, the table shows its
// aggregates only.
// The middle value of a non-empty set, the upper one of two.
inline double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Benchmarks named by function and arguments alone, such as
    // "stripTabs<char>/400000": the settings that follow in a full name
    // (minimum time, iterations, manual time) are left out. A benchmark that
    // times its baseline itself, in turns with what it measures, gives the
    // ratio as a counter of each repetition, named by `counter`; `baseline`
    // then only says what it was set against, and the median repetition's
    // counter is printed.
    struct Ratio {
        std::string measured;
        std::string baseline;
        std::string counter = {};
    };

    explicit RatioReporter(std::vector<Ratio> ratios)
        : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double seconds =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
                Best& best = m_best[shortName(run)];
                best.seconds = best.samples == 0 ? seconds : std::min(best.seconds, seconds);
                ++best.samples;
                for (const auto& [counter, value] : run.counters) {
                    m_counters[shortName(run) + ' ' + counter].push_back(value.value);
                }
            }
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) {
            ConsoleReporter::ReportRuns(shown);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Ratio& ratio : m_ratios) {
            if (!ratio.counter.empty()) {
                printCounted(ratio);
                continue;
            }
            const auto measured = m_best.find(ratio.measured);
            const auto baseline = m_best.find(ratio.baseline);
            if (measured == m_best.end() || baseline == m_best.end()) {
                continue;
            }
            std::printf("ratio %-44s / %-44s = %.2f  (best of %d / %d)\n", ratio.measured.c_str(),
                        ratio.baseline.c_str(), measured->second.seconds / baseline->second.seconds,
                        measured->second.samples, baseline->second.samples);
        }
        std::fflush(stdout);
    }

private:
    void printCounted(const Ratio& ratio) {
        const auto found = m_counters.find(ratio.measured + ' ' + ratio.counter);
        if (found == m_counters.end()) {
            return;
        }
        std::printf("ratio %-44s / %-44s = %.2f  (median of %zu)\n", ratio.measured.c_str(),
                    ratio.baseline.c_str(), median(found->second), found->second.size());
    }

    static std::string shortName(const Run& run) {
        const auto& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + '/' + name.args;
    }

    struct Best {
        double seconds = 0;
        int samples = 0;
    };
    std::vector<Ratio> m_ratios;
    std::map<std::string, Best> m_best;
    std::map<std::string, std::vector<double>> m_counters;
};

// Runs every benchmark selected on the command line through a RatioReporter,
// each repeated `repetitions` times in shuffled order unless the command line
// says otherwise.
inline int runWithRatios(int argc, char** argv, int repetitions,
                         std::vector<RatioReporter::Ratio> ratios) {
    std::vector<std::string> defaults = {"--benchmark_repetitions=" + std::to_string(repetitions),
                                         "--benchmark_enable_random_interleaving=true"};
    // Ahead of the command line's own flags, which override them.
    std::vector<char*> arguments(argv, argv + argc);
    for (auto& flag : defaults) {
        arguments.insert(arguments.begin() + 1, flag.data());
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ruvodavedor::bench
