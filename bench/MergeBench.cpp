#include "Command1Click.h"
#include "MemoryForm.h"
#include "RatioReporter.h"
#include "SpreadsheetText.h"
#include "TabStrip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

namespace {

using ruvodavedor::bench::spreadsheetText;

constexpr std::int64_t kRows = 400'000;
constexpr std::int64_t kCells = 5;

const std::u16string& source(std::int64_t rows) {
    static std::map<std::int64_t, std::u16string> texts;
    auto& text = texts[rows];
    if (text.empty()) {
        text = spreadsheetText(static_cast<std::size_t>(rows), kCells);
    }
    return text;
}

void setBytes(benchmark::State& state, const std::u16string& text) {
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
    state.counters["units"] = static_cast<double>(text.size());
}

// The floor: the same buffer copied as it is.
void copyBuffer(benchmark::State& state) {
    const std::u16string& text = source(state.range(0));
    const auto out = std::make_unique<char16_t[]>(text.size());
    for (auto _ : state) {
        std::memcpy(out.get(), text.data(), text.size() * sizeof(char16_t));
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    setBytes(state, text);
}

// The same copy into a string of its own, as a box's text is handed out.
void copyToNewString(benchmark::State& state) {
    const std::u16string& text = source(state.range(0));
    for (auto _ : state) {
        std::u16string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
    setBytes(state, text);
}

void stripTabs(benchmark::State& state) {
    const std::u16string& text = source(state.range(0));
    const auto out = std::make_unique<char16_t[]>(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ruvodavedor::copyWithoutTabs(text, out.get()));
        benchmark::ClobberMemory();
    }
    setBytes(state, text);
}

// A whole click against boxes in memory, with their copies in and out. Set
// against one copy into a fresh string only where both are too large for the
// allocator to keep around between iterations, so that both pay for fresh pages.
void clickWithMemoryBoxes(benchmark::State& state) {
    const std::u16string& text = source(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ruvodavedor::test::MemoryForm form(text, u"");
        state.ResumeTiming();
        ruvodavedor::Command1_Click(form);
        benchmark::DoNotOptimize(form.box2.peek().data());
    }
    setBytes(state, text);
}

BENCHMARK(copyBuffer)->Arg(kRows)->Arg(kRows * 10)->Unit(benchmark::kMillisecond);
BENCHMARK(copyToNewString)->Arg(kRows)->Arg(kRows * 10)->Unit(benchmark::kMillisecond);
BENCHMARK(stripTabs)->Arg(kRows)->Arg(kRows * 10)->Unit(benchmark::kMillisecond);
BENCHMARK(clickWithMemoryBoxes)->Arg(kRows)->Arg(kRows * 10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return ruvodavedor::bench::runWithRatios(
        argc, argv,
        {{"stripTabs/400000", "copyBuffer/400000"},
         {"stripTabs/4000000", "copyBuffer/4000000"},
         {"clickWithMemoryBoxes/4000000", "copyToNewString/4000000"}});
}
