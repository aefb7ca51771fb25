// Random sequences of what a user does to a text box (paste, type, commit
// from an input method, drop, select, copy, cut, delete, undo, redo) and of
// merges into it, each step checked against a plain string that goes through
// the same steps.
#include "Command1Click.h"
#include "MergeForm.h"
#include "TextBox.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

using ruvodavedor::TextBox;
using namespace std::string_view_literals;

namespace {

// Pieces of the random texts, weighted toward what text boxes get wrong:
// line and paragraph breaks of every kind, characters Qt uses for structure
// or drops at the start, C strings end at, invisible ones, surrogate pairs
// and combining marks.
struct Piece {
    std::u16string_view text;
    int weight;
};
const Piece kPieces[] = {
    {u"\t"sv, 6},         {u"\r"sv, 3},      {u"\n"sv, 4},     {u"\r\n"sv, 4},   {u"\v"sv, 2},
    {u"\f"sv, 2},         {u"\u0085"sv, 2},  {u"\u00A0"sv, 2}, {u"\u2028"sv, 3}, {u"\u2029"sv, 3},
    {u"\uFDD0"sv, 3},     {u"\uFDD1"sv, 3},  {u"\uFFFD"sv, 3}, {u"\uFEFF"sv, 4}, {u"\u200B"sv, 2},
    {u"\U0001F600"sv, 3}, {u"e\u0301"sv, 2}, {u"a"sv, 4},      {u"7"sv, 2},      {u" "sv, 2},
    {u"\0"sv, 3},         {u"x\0y"sv, 2},
};

// The texts of single keystrokes, weighted likewise: format characters
// (Persian's Shift+Space types U+200C), private-use and supplementary
// characters, noncharacters, and the control characters that keys such as
// Escape and Ctrl+letters carry. Some come with Ctrl held.
struct Keystroke {
    std::u16string_view text;
    Qt::KeyboardModifiers modifiers;
    int weight;
};
const Keystroke kKeystrokes[] = {
    {u"a"sv, Qt::NoModifier, 4},
    {u"\u00E9"sv, Qt::NoModifier, 2},
    {u"\u200C"sv, Qt::ShiftModifier, 4},
    {u"\u200D"sv, Qt::NoModifier, 2},
    {u"\u200B"sv, Qt::NoModifier, 2},
    {u"\uFEFF"sv, Qt::NoModifier, 2},
    {u"\u200F"sv, Qt::ControlModifier | Qt::ShiftModifier, 2},
    {u"\uE000"sv, Qt::NoModifier, 3},
    {u"\U0010FFFD"sv, Qt::NoModifier, 2},
    {u"\U0001F600"sv, Qt::NoModifier, 3},
    {u"\uFDD1"sv, Qt::NoModifier, 2},
    {u"\uFFFE"sv, Qt::NoModifier, 1},
    {u"\U0001FFFE"sv, Qt::NoModifier, 1},
    {u"\u0085"sv, Qt::NoModifier, 1},
    {u"\x1B"sv, Qt::NoModifier, 1},
    {u"\x7F"sv, Qt::NoModifier, 1},
    {u"\x01"sv, Qt::ControlModifier, 1},
    {u"1"sv, Qt::ControlModifier, 1},
    {u"@"sv, Qt::ControlModifier | Qt::AltModifier, 1},
    {u"b\r\n"sv, Qt::NoModifier, 1},
    {u"c\r"sv, Qt::NoModifier, 1},
};

// Whether Qt's own text boxes type a keystroke's text: format characters
// always, and unless Ctrl alone or with Shift is held, printable and
// private-use characters and any character beyond the Basic Multilingual Plane.
bool typesText(const QString& text, Qt::KeyboardModifiers modifiers) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format) {
        return true;
    }
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return false;
    }
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

QString qString(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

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
        weights.clear();
        for (const Keystroke& keystroke : kKeystrokes) {
            weights.push_back(keystroke.weight);
        }
        m_keystroke = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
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

    QString randomText(int most) {
        QString text;
        const int pieces = below(most + 1);
        while (text.size() < pieces) {
            text += qString(kPieces[m_piece(m_random)].text);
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

    // Read as text and as the UTF-8 bytes other programs ask for.
    void expectClipboard(const QString& want, const char* what) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QString copied = data != nullptr ? data->text() : QString();
        const QByteArray bytes =
            data != nullptr ? data->data(QStringLiteral("text/plain;charset=utf-8")) : QByteArray();
        if ((copied != want || bytes != want.toUtf8()) && m_failure.isEmpty()) {
            m_failure = QStringLiteral("%1 put %2 on the clipboard, as UTF-8 %3, model %4")
                            .arg(QLatin1String(what), show(copied),
                                 QString::fromLatin1(bytes.toHex(' ')), show(want));
        }
    }

    // Text as the clipboard or a drag offers it: as Qt offers it, or as
    // another program's UTF-8 bytes.
    QMimeData* offered(const QString& text) {
        auto* data = new QMimeData;
        if (below(2) == 0) {
            data->setText(text);
        } else {
            data->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
        }
        return data;
    }

    // Drops text from another program where byte `at` is shown, which may be
    // inside a character.
    void drop(const QString& dropped, long at) {
        using Sci = QsciScintilla;
        m_box.SendScintilla(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(at), at);
        const QPoint point(
            static_cast<int>(m_box.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, at)),
            static_cast<int>(m_box.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, at)) +
                static_cast<int>(m_box.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL)) / 2);
        const std::unique_ptr<QMimeData> data(offered(dropped));
        QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_box.viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_box.viewport(), &move);
        QDropEvent event(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_box.viewport(), &event);

        // Where exactly it lands is Scintilla's reading of the point, which
        // zero-width and right-to-left characters blur; it has to land whole
        // between two characters.
        const QString inserted = withUnixLineBreaks(dropped);
        const QString held = textOf(m_box);
        for (qsizetype landing = 0; landing <= m_model.text.size(); ++landing) {
            if (boundaryNear(m_model.text, landing) == landing &&
                held == QString(m_model.text).insert(landing, inserted)) {
                m_model.anchor = m_model.caret = landing;
                m_model.replaceSelection(inserted, false);
                return;
            }
        }
        m_failure = QStringLiteral("the drop did not land whole between two characters");
    }

    QString act() {
        using Sci = QsciScintilla;
        switch (below(13)) {
        case 0: { // paste, as Qt offers it or as another program's UTF-8 bytes
            const QString pasted = randomText(8);
            QGuiApplication::clipboard()->setMimeData(offered(pasted));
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
        case 2: { // commit text from an input method, at once or after composing it
            QString committed;
            while (committed.isEmpty()) { // an empty commit leaves a selection alone
                committed = randomText(3);
            }
            // Composing over a selection is left out: Scintilla removes the
            // selection apart from the commit, and undo then takes back more.
            const bool composed = below(2) == 0 && m_model.selectionLength() == 0;
            if (composed) {
                QInputMethodEvent composing(QStringLiteral("k"), {});
                QApplication::sendEvent(&m_box, &composing);
            }
            QInputMethodEvent event;
            event.setCommitString(committed);
            QApplication::sendEvent(&m_box, &event);
            m_model.replaceSelection(withUnixLineBreaks(committed), true);
            return QStringLiteral("%1 %2").arg(composed ? QStringLiteral("compose and commit")
                                                        : QStringLiteral("commit"),
                                               show(committed));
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
            auto* before = new QMimeData;
            before->setText(QStringLiteral("before"));
            before->setData(QStringLiteral("text/plain;charset=utf-8"),
                            QByteArrayLiteral("before"));
            QGuiApplication::clipboard()->setMimeData(before);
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
        case 11: { // a keystroke, with the text a keyboard layout gives it
            const Keystroke& keystroke = kKeystrokes[m_keystroke(m_random)];
            const QString text = qString(keystroke.text);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, keystroke.modifiers, text);
            QApplication::sendEvent(&m_box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, keystroke.modifiers, text);
            QApplication::sendEvent(&m_box, &release);
            if (typesText(text, keystroke.modifiers)) {
                m_model.replaceSelection(withUnixLineBreaks(text), true);
            }
            return QStringLiteral("keystroke %1 with modifiers %2")
                .arg(show(text))
                .arg(keystroke.modifiers.toInt(), 0, 16);
        }
        case 12: { // drop text from another program anywhere
            QString dropped;
            while (dropped.isEmpty()) {
                dropped = randomText(4);
            }
            const long at =
                below(static_cast<int>(bytesFor(m_model.text, m_model.text.size())) + 1);
            drop(dropped, at);
            return QStringLiteral("drop %1 at byte %2").arg(show(dropped)).arg(at);
        }
        default: { // merge a pasted source into the box
            const QString source = randomText(8);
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
    std::discrete_distribution<std::size_t> m_keystroke;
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
            box.resize(300, 200);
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
