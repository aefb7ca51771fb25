#include "Command1Click.h"
#include "MemoryForm.h"
#include "RatioReporter.h"
#include "SpreadsheetText.h"
#include "TabStrip.h"
#include "TextInUnits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ruvodavedor::bench::spreadsheetText;

constexpr std::int64_t kRows = 400'000;
constexpr std::int64_t kCells = 5;

// The same rows in UTF-8 bytes, as the Linux boxes keep them, and in UTF-16
// units, as the Windows boxes do.
template <typename Unit> const std::basic_string<Unit>& source(std::int64_t rows) {
    static std::map<std::int64_t, std::basic_string<Unit>> texts;
    auto& text = texts[rows];
    if (text.empty()) {
        text = ruvodavedor::test::inUnits<Unit>(
            spreadsheetText(static_cast<std::size_t>(rows), kCells));
    }
    return text;
}

constexpr const char* kPerCopy = "per_copy";

template <typename Unit>
void setBytes(benchmark::State& state, const std::basic_string<Unit>& text) {
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(text.size() * sizeof(Unit)));
    state.counters["units"] = static_cast<double>(text.size());
}

// The same copy into a string of its own, as a box's text is handed out.
template <typename Unit> void copyToNewString(benchmark::State& state) {
    const auto& text = source<Unit>(state.range(0));
    for (auto _ : state) {
        std::basic_string<Unit> copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    setBytes(state, text);
}

template <typename Clobbered> double secondsFor(Clobbered&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The strip set against its floor, memcpy of the same text into the same
// buffer, the two timed in turns. On a shared machine the speed of both
// drifts from one moment to the next, and where each ran in a stretch of its
// own the ratio swung from 0.7 to 2.2 between runs; a pair sees one moment.
// Each takes the first turn in every other pair, and the median pair's ratio
// is reported. The table's time is the strip's.
template <typename Unit> void stripTabs(benchmark::State& state) {
    const auto& text = source<Unit>(state.range(0));
    const auto out = std::make_unique<Unit[]>(text.size());
    const auto copy = [&] {
        std::memcpy(out.get(), text.data(), text.size() * sizeof(Unit));
    };
    const auto strip = [&] {
        benchmark::DoNotOptimize(ruvodavedor::copyWithoutTabs<Unit>(text, out.get()));
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        double stripSeconds = 0;
        double copySeconds = 0;
        if (ratios.size() % 2 == 1) {
            stripSeconds = secondsFor(strip);
            copySeconds = secondsFor(copy);
        } else {
            copySeconds = secondsFor(copy);
            stripSeconds = secondsFor(strip);
        }
        ratios.push_back(stripSeconds / copySeconds);
        state.SetIterationTime(stripSeconds);
    }
    state.counters[kPerCopy] = ratios.empty() ? 0 : ruvodavedor::bench::median(ratios);
    setBytes(state, text);
}

// A whole click against boxes in memory, with their copies in and out. Set
// against one copy into a fresh string only where both are too large for the
// allocator to keep around between iterations, so that both pay for fresh pages.
template <typename Unit> void clickWithMemoryBoxes(benchmark::State& state) {
    const auto& text = source<Unit>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ruvodavedor::test::MemoryForm<Unit> form(text, {});
        state.ResumeTiming();
        ruvodavedor::Command1_Click(form);
        benchmark::DoNotOptimize(form.box2.peek().data());
    }
    setBytes(state, text);
}

// Short repetitions, many of them: the ratios set the best against the best.
#define MERGE_BENCHMARK(function, unit)                                                            \
    BENCHMARK_TEMPLATE(function, unit)                                                             \
        ->Arg(kRows)                                                                               \
        ->Arg(kRows * 10)                                                                          \
        ->MinTime(0.1)                                                                             \
        ->Unit(benchmark::kMillisecond)

MERGE_BENCHMARK(stripTabs, char)->UseManualTime();
MERGE_BENCHMARK(stripTabs, char16_t)->UseManualTime();
MERGE_BENCHMARK(copyToNewString, char);
MERGE_BENCHMARK(clickWithMemoryBoxes, char);
MERGE_BENCHMARK(copyToNewString, char16_t);
MERGE_BENCHMARK(clickWithMemoryBoxes, char16_t);

std::string name(const char* function, const char* unit, std::int64_t rows) {
    return std::string(function) + '<' + unit + ">/" + std::to_string(rows);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<ruvodavedor::bench::RatioReporter::Ratio> ratios;
    for (const char* unit : {"char", "char16_t"}) {
        for (const std::int64_t rows : {kRows, kRows * 10}) {
            ratios.push_back({name("stripTabs", unit, rows), "memcpy, in turns", kPerCopy});
        }
        ratios.push_back({name("clickWithMemoryBoxes", unit, kRows * 10),
                          name("copyToNewString", unit, kRows * 10)});
    }
    return ruvodavedor::bench::runWithRatios(argc, argv, 10, std::move(ratios));
}
