// Times a merge through the real window against the least its output box
// needs to show the same text, and the window's Scintilla boxes against the
// QPlainTextEdit boxes it had before, all in one run.
#include "Command1Click.h"
#include "Form1.h"
#include "MergeForm.h"
#include "PlainTextEditBox.h"
#include "RatioReporter.h"
#include "SpreadsheetText.h"
#include "TabStrip.h"
#include "TextBox.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using ruvodavedor::Form1;
using ruvodavedor::PlainTextEditBox;
using ruvodavedor::TextBox;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kRows = 400'000;
constexpr std::int64_t kWholeSheet = 1'048'576;
constexpr std::int64_t kCells = 5;

QString rowsText(std::int64_t rows) {
    const std::u16string text =
        ruvodavedor::bench::spreadsheetText(static_cast<std::size_t>(rows), kCells);
    return QStringView(text).toString();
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

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Until the box has taken the text and drawn what it shows of it.
void settle(QAbstractScrollArea& box) {
    QCoreApplication::processEvents();
    box.viewport()->repaint();
}

// The window as it was, with the QPlainTextEdit boxes: the same places and
// sizes, the same merge behind its button.
class PlainTextEditWindow : public QWidget, public ruvodavedor::MergeForm<char16_t> {
public:
    PlainTextEditWindow()
        : m_text1(this)
        , m_text2(this)
        , m_command1(QStringLiteral("Merge"), this) {
        setFixedSize(445, 324);
        m_text1.setGeometry(24, 16, 121, 265);
        m_text2.setGeometry(272, 16, 121, 273);
        m_command1.setGeometry(176, 88, 73, 25);
        for (QPlainTextEdit* box : {&m_text1, &m_text2}) {
            box->setLineWrapMode(QPlainTextEdit::NoWrap);
            box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        connect(&m_command1, &QPushButton::clicked, this,
                [this] { ruvodavedor::Command1_Click(*this); });
    }

    ruvodavedor::EditBox<char16_t>& Text1() override { return m_text1; }
    ruvodavedor::EditBox<char16_t>& Text2() override { return m_text2; }

private:
    PlainTextEditBox m_text1;
    PlainTextEditBox m_text2;
    QPushButton m_command1;
};

// What each kind of window is made of: the window, its box class and the
// toolkit's own box the box is built on.
struct Scintilla {
    using Window = Form1;
    using Box = TextBox;
    using Stock = QsciScintilla;
    static void setText(QsciScintilla& box, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        box.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()),
                          bytes.constData());
    }
};
struct PlainTextEdit {
    using Window = PlainTextEditWindow;
    using Box = PlainTextEditBox;
    using Stock = QPlainTextEdit;
    static void setText(QPlainTextEdit& box, const QString& text) { box.setPlainText(text); }
};

template <class Kind> typename Kind::Box& box(typename Kind::Window& window, int which) {
    auto boxes = window.template findChildren<typename Kind::Box*>();
    std::sort(boxes.begin(), boxes.end(),
              [](QWidget* left, QWidget* right) { return left->x() < right->x(); });
    return *boxes.at(which - 1);
}

template <class Kind> double secondsToPaste(typename Kind::Window& window, const QString& source) {
    QGuiApplication::clipboard()->setText(source);
    auto& text1 = box<Kind>(window, 1);
    const auto start = Clock::now();
    text1.paste();
    settle(text1);
    return secondsSince(start);
}

template <class Kind>
std::unique_ptr<typename Kind::Window> windowWithSource(const QString& source) {
    auto window = std::make_unique<typename Kind::Window>();
    window->show();
    secondsToPaste<Kind>(*window, source);
    return window;
}

template <class Kind> double secondsToClick(typename Kind::Window& window) {
    const auto start = Clock::now();
    window.template findChild<QPushButton*>()->click();
    settle(box<Kind>(window, 2));
    return secondsSince(start);
}

template <class Kind> void runPaste(benchmark::State& state, const QString& source) {
    for (auto _ : state) {
        typename Kind::Window window;
        window.show();
        state.SetIterationTime(secondsToPaste<Kind>(window, source));
    }
}

template <class Kind>
void runClick(benchmark::State& state, const QString& source, int earlierClicks) {
    for (auto _ : state) {
        const auto window = windowWithSource<Kind>(source);
        for (int click = 0; click < earlierClicks; ++click) {
            secondsToClick<Kind>(*window);
        }
        state.SetIterationTime(secondsToClick<Kind>(*window));
    }
}

// The floor: the merged text set straight into an empty stock box of the kind
// the window's boxes are built on, beside a window in the same state.
template <class Kind> void runFloor(benchmark::State& state, const QString& source) {
    const QString result = merged(source);
    for (auto _ : state) {
        const auto window = windowWithSource<Kind>(source);
        typename Kind::Stock output;
        output.resize(121, 273);
        output.show();
        settle(output);
        const auto start = Clock::now();
        Kind::setText(output, result);
        settle(output);
        state.SetIterationTime(secondsSince(start));
    }
}

// A stricter floor for the Scintilla box: the result already in UTF-8,
// appended to an empty Scintilla document that, like the box's own, keeps no
// style bytes. What Scintilla itself needs, with no conversion on the way.
void floorUtf8Rows(benchmark::State& state) {
    using Sci = QsciScintilla;
    const QString source = rowsText(state.range(0));
    const QByteArray result = merged(source).toUtf8();
    for (auto _ : state) {
        const auto window = windowWithSource<Scintilla>(source);
        Sci output;
        const long document = output.SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL,
                                                   long{Sci::SC_DOCUMENTOPTION_STYLES_NONE});
        output.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
        output.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document);
        output.resize(121, 273);
        output.show();
        settle(output);
        const auto start = Clock::now();
        output.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(result.size()),
                             result.constData());
        settle(output);
        state.SetIterationTime(secondsSince(start));
    }
}

// Where a click's time goes: the merge's steps taken one at a time as the
// merge takes them, each timed on its own, on a window holding the rows in
// Text1 and, after `earlier` clicks, their merged text in Text2. The compare
// is also timed alone, ahead of the box's own.
void clickSteps(benchmark::State& state) {
    const QString source = rowsText(state.range(0));
    const auto earlierClicks = state.range(1);
    std::map<std::string, double> seconds;
    for (auto _ : state) {
        const auto window = windowWithSource<Scintilla>(source);
        for (int click = 0; click < earlierClicks; ++click) {
            secondsToClick<Scintilla>(*window);
        }
        TextBox& text1 = box<Scintilla>(*window, 1);
        TextBox& text2 = box<Scintilla>(*window, 2);
        auto start = Clock::now();
        const auto step = [&seconds, &start](const char* name) {
            seconds[name] += secondsSince(start);
            start = Clock::now();
        };
        std::string piece = text1.text();
        step("1 read Text1");
        piece.resize(ruvodavedor::copyWithoutTabs<char>(piece, piece.data()));
        step("2 strip");
        std::string merged = text2.text();
        step("3 read Text2");
        if (merged.empty()) {
            merged.swap(piece);
        } else {
            merged.reserve(merged.size() + piece.size());
            merged.append(piece);
            std::string().swap(piece);
        }
        step("4 append");
        const auto held =
            static_cast<std::size_t>(text2.SendScintilla(QsciScintilla::SCI_GETLENGTH));
        const auto* bytes = reinterpret_cast<const char*>(
            text2.SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, 0UL, static_cast<long>(held)));
        benchmark::DoNotOptimize(ruvodavedor::commonPrefix(merged, std::string_view(bytes, held)));
        step("5 compare alone");
        text2.setText(merged);
        step("6 compare and insert");
        settle(text2);
        step("7 repaint");
        state.SetIterationTime(0);
    }
    for (const auto& [name, total] : seconds) {
        state.counters[name + " ms"] = 1000 * total / static_cast<double>(state.iterations());
    }
}

template <class Kind> void paste(benchmark::State& state) {
    runPaste<Kind>(state, rowsText(state.range(0)));
}
template <class Kind> void firstClick(benchmark::State& state) {
    runClick<Kind>(state, rowsText(state.range(0)), 0);
}
template <class Kind> void secondClick(benchmark::State& state) {
    runClick<Kind>(state, rowsText(state.range(0)), 1);
}
template <class Kind> void floorRows(benchmark::State& state) {
    runFloor<Kind>(state, rowsText(state.range(0)));
}
template <class Kind> void clickOneRow(benchmark::State& state) {
    runClick<Kind>(state, oneRow(state.range(0)), 0);
}
template <class Kind> void floorOneRow(benchmark::State& state) {
    runFloor<Kind>(state, oneRow(state.range(0)));
}

// One iteration a repetition: each window is built afresh, and the ratios
// set the best single merge against the best single floor.
constexpr int kIterations = 1;
constexpr int kRepetitions = 5;

#define WINDOW_BENCHMARK(function, kind, units)                                                    \
    BENCHMARK_TEMPLATE(function, kind)                                                             \
        ->Arg(units)                                                                               \
        ->UseManualTime()                                                                          \
        ->Iterations(kIterations)                                                                  \
        ->Unit(benchmark::kMillisecond)

WINDOW_BENCHMARK(floorRows, Scintilla, kRows);
BENCHMARK(floorUtf8Rows)
    ->Arg(kRows)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);
WINDOW_BENCHMARK(floorRows, PlainTextEdit, kRows);
WINDOW_BENCHMARK(paste, Scintilla, kRows);
WINDOW_BENCHMARK(paste, PlainTextEdit, kRows);
WINDOW_BENCHMARK(firstClick, Scintilla, kRows);
WINDOW_BENCHMARK(firstClick, PlainTextEdit, kRows);
WINDOW_BENCHMARK(secondClick, Scintilla, kRows);
WINDOW_BENCHMARK(secondClick, PlainTextEdit, kRows);
BENCHMARK(clickSteps)
    ->Args({kRows, 0})
    ->Args({kRows, 1})
    ->Args({kWholeSheet, 0})
    ->Args({kWholeSheet, 1})
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);
WINDOW_BENCHMARK(floorOneRow, Scintilla, 1'000'000);
WINDOW_BENCHMARK(clickOneRow, Scintilla, 1'000'000);

std::string name(const char* function, const char* kind, std::int64_t units) {
    return std::string(function) + '<' + kind + ">/" + std::to_string(units);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    {
        // The first large text a process handles pays for growing its heap and
        // loading fonts; keep that out of whichever benchmark happens to run first.
        const auto warmUp = windowWithSource<Scintilla>(rowsText(kRows));
        secondsToClick<Scintilla>(*warmUp);
        const auto warmUpOld = windowWithSource<PlainTextEdit>(rowsText(kRows));
        secondsToClick<PlainTextEdit>(*warmUpOld);
    }
    const char* const kNew = "Scintilla";
    const char* const kOld = "PlainTextEdit";
    return ruvodavedor::bench::runWithRatios(
        argc, argv, kRepetitions,
        {{name("firstClick", kNew, kRows), name("floorRows", kNew, kRows)},
         {name("firstClick", kNew, kRows), "floorUtf8Rows/" + std::to_string(kRows)},
         {name("secondClick", kNew, kRows), name("firstClick", kNew, kRows)},
         {name("clickOneRow", kNew, 1'000'000), name("floorOneRow", kNew, 1'000'000)},
         {name("firstClick", kOld, kRows), name("floorRows", kOld, kRows)},
         {name("secondClick", kOld, kRows), name("firstClick", kOld, kRows)},
         {name("paste", kNew, kRows), name("paste", kOld, kRows)},
         {name("firstClick", kNew, kRows), name("firstClick", kOld, kRows)},
         {name("secondClick", kNew, kRows), name("secondClick", kOld, kRows)}});
}
