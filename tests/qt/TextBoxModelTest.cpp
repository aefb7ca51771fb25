// Random sequences of what a user does to a text box (paste, type, select,
// copy, cut, delete, undo, redo) and of merges into it, each step checked
// against a plain string that goes through the same steps.
#include "Command1Click.h"
#include "MergeForm.h"
#include "TextBox.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

using ruvodavedor::TextBox;

namespace {

// Pieces of the random texts, weighted toward what text boxes get wrong:
// line and paragraph breaks of every kind, characters Qt uses for structure
// or drops at the start, invisible ones, surrogate pairs and combining marks.
struct Piece {
    const char16_t* text;
    int weight;
};
const Piece kPieces[] = {
    {u"\t", 6},         {u"\r", 3},      {u"\n", 4},     {u"\r\n", 4},   {u"\v", 2},
    {u"\f", 2},         {u"\u0085", 2},  {u"\u00A0", 2}, {u"\u2028", 3}, {u"\u2029", 3},
    {u"\uFDD0", 3},     {u"\uFDD1", 3},  {u"\uFFFD", 3}, {u"\uFEFF", 4}, {u"\u200B", 2},
    {u"\U0001F600", 3}, {u"e\u0301", 2}, {u"a", 4},      {u"7", 2},      {u" ", 2},
};

// Not QString::fromStdString, which drops a leading U+FEFF.
QString textOf(const TextBox& box) {
    return ruvodavedor::toQString(box.text());
}

QString withUnixLineBreaks(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// The UTF-8 length of the first `units` of text: Scintilla counts in bytes.
unsigned long bytesFor(const QString& text, qsizetype units) {
    return static_cast<unsigned long>(text.first(units).toUtf8().size());
}

qsizetype unitsFor(const QString& text, long bytes) {
    qsizetype units = 0;
    long counted = 0;
    while (counted < bytes && units < text.size()) {
        const char32_t character = text.at(units).isHighSurrogate() && units + 1 < text.size()
                                       ? QChar::surrogateToUcs4(text.at(units), text.at(units + 1))
                                       : text.at(units).unicode();
        units += character > 0xFFFF ? 2 : 1;
        counted += character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
    }
    return units;
}

// A position between two characters, never inside a surrogate pair.
qsizetype boundaryNear(const QString& text, qsizetype units) {
    if (units > 0 && units < text.size() && text.at(units).isLowSurrogate()) {
        --units;
    }
    return units;
}

// The length of the character before or after a position.
qsizetype characterBefore(const QString& text, qsizetype at) {
    return at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate() ? 2 : 1;
}
qsizetype characterAfter(const QString& text, qsizetype at) {
    return at + 1 < text.size() && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate()
               ? 2
               : 1;
}

QString withoutTabs(QString text) {
    return text.remove(u'\t');
}

class BoxForm : public ruvodavedor::MergeForm<char> {
public:
    BoxForm(TextBox& source, TextBox& output)
        : m_source(source)
        , m_output(output) {}
    ruvodavedor::EditBox<char>& Text1() override { return m_source; }
    ruvodavedor::EditBox<char>& Text2() override { return m_output; }

private:
    TextBox& m_source;
    TextBox& m_output;
};

// What the box must hold, and the texts undo and redo must bring back.
class Model {
public:
    struct Step {
        QString before;
        // Typing and deleting may join the step before into one undo.
        bool mayJoin;
        bool typing;
    };

    QString text;
    qsizetype anchor = 0;
    qsizetype caret = 0;

    [[nodiscard]] qsizetype selectionStart() const { return std::min(anchor, caret); }
    [[nodiscard]] qsizetype selectionLength() const { return std::abs(anchor - caret); }
    [[nodiscard]] QString selected() const { return text.mid(selectionStart(), selectionLength()); }

    // An edit that leaves the text as it was is still a step to undo.
    void change(const QString& after, bool typing, bool edited = false) {
        if (after == text && !edited) {
            return;
        }
        m_undo.push_back({text, typing && m_lastWasTyping, typing});
        m_redo.clear();
        m_lastWasTyping = typing;
        text = after;
    }
    void replaceSelection(const QString& with, bool typing) {
        QString after = text;
        after.replace(selectionStart(), selectionLength(), with);
        change(after, typing, selectionLength() > 0 || !with.isEmpty());
    }

    // The texts one undo may bring back: Scintilla joins runs of typing.
    [[nodiscard]] std::vector<QString> undoCandidates() const {
        std::vector<QString> candidates;
        for (auto step = m_undo.rbegin(); step != m_undo.rend(); ++step) {
            candidates.push_back(step->before);
            if (!step->mayJoin) {
                break;
            }
        }
        return candidates;
    }
    void undoneTo(const QString& reached) {
        Undone undone{text, {}};
        while (!m_undo.empty()) {
            const Step step = m_undo.back();
            m_undo.pop_back();
            undone.steps.insert(undone.steps.begin(), step);
            if (step.before == reached) {
                break;
            }
        }
        m_redo.push_back(std::move(undone));
        text = reached;
        // Typing next may join the typing that is now the last step.
        m_lastWasTyping = !m_undo.empty() && m_undo.back().typing;
    }
    [[nodiscard]] const QString* redoTarget() const {
        return m_redo.empty() ? nullptr : &m_redo.back().after;
    }
    void redone() {
        Undone undone = std::move(m_redo.back());
        m_redo.pop_back();
        m_undo.insert(m_undo.end(), undone.steps.begin(), undone.steps.end());
        text = undone.after;
        m_lastWasTyping = !m_undo.empty() && m_undo.back().typing;
    }

private:
    struct Undone {
        QString after;
        std::vector<Step> steps;
    };
    std::vector<Step> m_undo;
    std::vector<Undone> m_redo;
    bool m_lastWasTyping = false;
};

class Run {
public:
    Run(unsigned seed, TextBox& box, TextBox& source)
        : m_random(seed)
        , m_box(box)
        , m_source(source) {
        std::vector<int> weights;
        for (const Piece& piece : kPieces) {
            weights.push_back(piece.weight);
        }
        m_piece = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }

    // Returns a description of the first step the box got wrong, or nothing.
    QString steps(int count) {
        for (int step = 0; step < count; ++step) {
            const QString done = act();
            m_log += done + u'\n';
            readSelection();
            const QString held = textOf(m_box);
            if (held != m_model.text) {
                return m_log +
                       QStringLiteral("box holds %1, model %2").arg(show(held), show(m_model.text));
            }
            if (!m_failure.isEmpty()) {
                return m_log + m_failure;
            }
        }
        return {};
    }

private:
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }

    QString randomText(int most, bool typeable) {
        QString text;
        const int pieces = below(most + 1);
        while (text.size() < pieces) {
            const QString piece = QStringView(kPieces[m_piece(m_random)].text).toString();
            if (!typeable || !piece.contains(u'\r')) {
                text += piece;
            }
        }
        return text;
    }

    static QString show(const QString& text) {
        QString shown;
        for (const QChar unit : text) {
            shown += QStringLiteral("%1 ").arg(unit.unicode(), 4, 16, QChar(u'0'));
        }
        return u'[' + shown.trimmed() + u']';
    }

    void readSelection() {
        using Sci = QsciScintilla;
        m_model.anchor = unitsFor(m_model.text, m_box.SendScintilla(Sci::SCI_GETANCHOR));
        m_model.caret = unitsFor(m_model.text, m_box.SendScintilla(Sci::SCI_GETCURRENTPOS));
    }

    void expectClipboard(const QString& want, const char* what) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QString copied = data != nullptr ? data->text() : QString();
        if (copied != want && m_failure.isEmpty()) {
            m_failure = QStringLiteral("%1 put %2 on the clipboard, model %3")
                            .arg(QLatin1String(what), show(copied), show(want));
        }
    }

    QString act() {
        using Sci = QsciScintilla;
        switch (below(11)) {
        case 0: { // paste, as Qt offers it or as another program's UTF-8 bytes
            const QString pasted = randomText(8, false);
            if (below(2) == 0) {
                QGuiApplication::clipboard()->setText(pasted);
            } else {
                auto* data = new QMimeData;
                data->setData(QStringLiteral("text/plain;charset=utf-8"), pasted.toUtf8());
                QGuiApplication::clipboard()->setMimeData(data);
            }
            QTest::keyClick(&m_box, Qt::Key_V, Qt::ControlModifier);
            m_model.replaceSelection(withUnixLineBreaks(pasted), false);
            return QStringLiteral("paste %1").arg(show(pasted));
        }
        case 1: { // type through the keyboard
            static const QString keys = QStringLiteral("ab7 ");
            QString typed;
            for (int n = below(3) + 1; n > 0; --n) {
                typed += keys.at(below(static_cast<int>(keys.size())));
            }
            QTest::keyClicks(&m_box, typed);
            for (const QChar key : typed) {
                m_model.replaceSelection(QString(key), true);
                m_model.anchor = m_model.caret = m_model.selectionStart() + 1;
            }
            return QStringLiteral("type %1").arg(show(typed));
        }
        case 2: { // commit text from an input method
            QString committed;
            while (committed.isEmpty()) { // an empty commit leaves a selection alone
                committed = randomText(3, true);
            }
            QInputMethodEvent event;
            event.setCommitString(committed);
            QApplication::sendEvent(&m_box, &event);
            m_model.replaceSelection(committed, true);
            return QStringLiteral("commit %1").arg(show(committed));
        }
        case 3: { // Return, Shift+Return or Tab
            const int which = below(3);
            const Qt::Key key = which == 2 ? Qt::Key_Tab : Qt::Key_Return;
            QTest::keyClick(&m_box, key, which == 1 ? Qt::ShiftModifier : Qt::NoModifier);
            m_model.replaceSelection(which == 2 ? QStringLiteral("\t") : QStringLiteral("\n"),
                                     which != 2);
            return QStringLiteral("key %1").arg(which);
        }
        case 4:
        case 5: { // select
            const auto size = static_cast<int>(m_model.text.size());
            const qsizetype anchor = boundaryNear(m_model.text, below(size + 1));
            const qsizetype caret = boundaryNear(m_model.text, below(size + 1));
            m_box.SendScintilla(Sci::SCI_SETSEL, bytesFor(m_model.text, anchor),
                                static_cast<long>(bytesFor(m_model.text, caret)));
            return QStringLiteral("select %1 to %2").arg(anchor).arg(caret);
        }
        case 6: { // copy or cut
            const bool cut = below(2) == 0;
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            const QString selected = m_model.selected();
            QTest::keyClick(&m_box, cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
            expectClipboard(selected.isEmpty() ? QStringLiteral("before") : selected,
                            cut ? "cut" : "copy");
            if (cut) {
                m_model.replaceSelection(QString(), false);
            }
            return cut ? QStringLiteral("cut") : QStringLiteral("copy");
        }
        case 7: { // Backspace or Delete
            const bool back = below(2) == 0;
            QTest::keyClick(&m_box, back ? Qt::Key_Backspace : Qt::Key_Delete);
            if (m_model.selectionLength() == 0) {
                const qsizetype at = m_model.caret;
                if (back && at > 0) {
                    m_model.anchor = at - characterBefore(m_model.text, at);
                } else if (!back && at < m_model.text.size()) {
                    m_model.anchor = at + characterAfter(m_model.text, at);
                }
            }
            m_model.replaceSelection(QString(), true);
            return back ? QStringLiteral("backspace") : QStringLiteral("delete");
        }
        case 8: { // undo
            const std::vector<QString> candidates = m_model.undoCandidates();
            QTest::keyClick(&m_box, Qt::Key_Z, Qt::ControlModifier);
            const QString held = textOf(m_box);
            if (candidates.empty()) {
                return QStringLiteral("undo with nothing to undo");
            }
            if (std::find(candidates.begin(), candidates.end(), held) == candidates.end()) {
                m_failure =
                    QStringLiteral("undo reached %1, none of the earlier texts").arg(show(held));
                return QStringLiteral("undo");
            }
            m_model.undoneTo(held);
            return QStringLiteral("undo");
        }
        case 9: { // redo, by either key
            const bool ctrlY = below(2) == 0;
            QTest::keyClick(&m_box, ctrlY ? Qt::Key_Y : Qt::Key_Z,
                            ctrlY ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            if (m_model.redoTarget() != nullptr) {
                m_model.redone();
            }
            return ctrlY ? QStringLiteral("redo (Ctrl+Y)") : QStringLiteral("redo (Ctrl+Shift+Z)");
        }
        default: { // merge a pasted source into the box
            const QString source = randomText(8, false);
            m_source.setText(source.toStdString());
            BoxForm form(m_source, m_box);
            ruvodavedor::Command1_Click(form);
            m_model.change(m_model.text + withoutTabs(withUnixLineBreaks(source)), false);
            return QStringLiteral("merge %1").arg(show(source));
        }
        }
    }

    std::mt19937 m_random;
    std::discrete_distribution<std::size_t> m_piece;
    TextBox& m_box;
    TextBox& m_source;
    Model m_model;
    QString m_log;
    QString m_failure;
};

} // namespace

class TextBoxModelTest : public QObject {
    Q_OBJECT

private slots:
    void agreesWithAPlainString() {
        constexpr unsigned kSequences = 1000;
        constexpr int kSteps = 40;
        for (unsigned seed = 1; seed <= kSequences; ++seed) {
            TextBox box;
            TextBox source;
            box.show();
            Run run(seed, box, source);
            const QString failure = run.steps(kSteps);
            QVERIFY2(failure.isEmpty(),
                     qPrintable(QStringLiteral("seed %1:\n%2").arg(seed).arg(failure)));
        }
    }
};

QTEST_MAIN(TextBoxModelTest)
#include "TextBoxModelTest.moc"
