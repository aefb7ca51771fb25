// Times a merge through the real window against the least the output box
// needs to show the same text.
#include "Form1.h"
#include "RatioReporter.h"
#include "SpreadsheetText.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using ruvodavedor::Form1;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kRows = 400'000;
constexpr std::int64_t kCells = 5;

QString rowsText(std::int64_t rows) {
    return QString::fromStdU16String(
        ruvodavedor::bench::spreadsheetText(static_cast<std::size_t>(rows), kCells));
}

QString oneRow(std::int64_t units) {
    QString row;
    row.reserve(units);
    for (std::int64_t i = 0; i < units; ++i) {
        row += i % 8 == 7 ? QChar(u'\t') : QChar(u'a' + static_cast<char16_t>(i % 26));
    }
    return row;
}

QString merged(QString source) {
    return source.remove(u'\t').replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QPlainTextEdit& box(Form1& form, const char* name) {
    return *form.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
}

// Until the box has taken the text and drawn what it shows of it.
void settle(QPlainTextEdit& box) {
    QCoreApplication::processEvents();
    box.viewport()->repaint();
}

std::unique_ptr<Form1> formWithSource(const QString& source) {
    auto form = std::make_unique<Form1>();
    form->show();
    QGuiApplication::clipboard()->setText(source);
    box(*form, "Text1").paste();
    settle(box(*form, "Text1"));
    return form;
}

double secondsToClick(Form1& form) {
    const auto start = Clock::now();
    form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    settle(box(form, "Text2"));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void runClick(benchmark::State& state, const QString& source, int earlierClicks) {
    for (auto _ : state) {
        const auto form = formWithSource(source);
        for (int click = 0; click < earlierClicks; ++click) {
            secondsToClick(*form);
        }
        state.SetIterationTime(secondsToClick(*form));
    }
}

// The floor: the merged text set straight into the empty output box of a
// window in the same state, its source box holding the source.
void runFloor(benchmark::State& state, const QString& source) {
    const QString result = merged(source);
    for (auto _ : state) {
        const auto form = formWithSource(source);
        QPlainTextEdit& output = box(*form, "Text2");
        settle(output);
        const auto start = Clock::now();
        output.setPlainText(result);
        settle(output);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void firstClick(benchmark::State& state) {
    runClick(state, rowsText(state.range(0)), 0);
}
void secondClick(benchmark::State& state) {
    runClick(state, rowsText(state.range(0)), 1);
}
void floorRows(benchmark::State& state) {
    runFloor(state, rowsText(state.range(0)));
}
void clickOneRow(benchmark::State& state) {
    runClick(state, oneRow(state.range(0)), 0);
}
void floorOneRow(benchmark::State& state) {
    runFloor(state, oneRow(state.range(0)));
}

constexpr int kIterations = 5;

BENCHMARK(floorRows)
    ->Arg(kRows)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstClick)
    ->Arg(kRows)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(secondClick)
    ->Arg(kRows)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(floorOneRow)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(clickOneRow)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    {
        // The first large text a process handles pays for growing its heap and
        // loading fonts; keep that out of whichever benchmark happens to run first.
        const auto warmUp = formWithSource(rowsText(kRows));
        secondsToClick(*warmUp);
    }
    return ruvodavedor::bench::runWithRatios(argc, argv,
                                             {{"firstClick/400000/iterations:5/manual_time",
                                               "floorRows/400000/iterations:5/manual_time"},
                                              {"secondClick/400000/iterations:5/manual_time",
                                               "firstClick/400000/iterations:5/manual_time"},
                                              {"clickOneRow/1000000/iterations:5/manual_time",
                                               "floorOneRow/1000000/iterations:5/manual_time"}});
}
