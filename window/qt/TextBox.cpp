#include "TextBox.h"

#include "ClipboardReader.h"
#include "Utf8MimeData.h"
#include "Utf8Text.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace ruvodavedor {
namespace {

const QString kRectangularMimeTypes[] = {QStringLiteral("text/x-qscintilla-rectangular"),
                                         QStringLiteral("MSDEVColumnSelect")};

} // namespace

TextBox::TextBox(QWidget* parent)
    : QsciScintilla(parent) {
    // A document without Scintilla's style byte per character: the box shows
    // plain text in one style, and a whole sheet's rows cost half the memory.
    const long document =
        SendScintilla(SCI_CREATEDOCUMENT, 0UL, long{SC_DOCUMENTOPTION_STYLES_NONE});
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    setUtf8(true);
    setEolMode(EolUnix);

    lookLikeAPlainTextBox();
    keepToPlainTextKeys();

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (!m_reportingChanges && (type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) != 0) {
            m_changePending = true;
        }
    });
    // Scintilla brings its display up to date once a change is complete.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this] {
        if (m_changePending) {
            m_changePending = false;
            emit textChanged();
        }
    });
    QAccessible::installActivationObserver(this);
    reportChanges(QAccessible::isActive());
    ClipboardReader::follow();
}

TextBox::~TextBox() {
    QAccessible::removeActivationObserver(this);
}

void TextBox::lookLikeAPlainTextBox() {
    // No line numbers, symbols or folding: only the text.
    const long margins = SendScintilla(SCI_GETMARGINS);
    for (int margin = 0; margin < margins; ++margin) {
        setMarginWidth(margin, 0);
    }
    setFolding(NoFoldStyle);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 4L);
    SendScintilla(SCI_SETMARGINRIGHT, 0UL, 4L);

    followPalette();

    // Tab stops as far apart as in the toolkit's text boxes (80 pixels);
    // Scintilla counts them in spaces.
    const qreal space = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    setTabWidth(std::max(1, qRound(80.0 / space)));

    // Scroll only as far as the widest line shown so far, not a fixed width.
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
}

// The widget's palette, as a plain text box of the toolkit takes it, so that a
// dark theme is followed, also when it changes while the program runs.
void TextBox::followPalette() {
    const QPalette colours = palette();
    setColor(colours.color(QPalette::Text));
    setPaper(colours.color(QPalette::Base));
    setCaretForegroundColor(colours.color(QPalette::Text));
    setSelectionForegroundColor(colours.color(QPalette::HighlightedText));
    setSelectionBackgroundColor(colours.color(QPalette::Highlight));
}

void TextBox::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        followPalette();
    }
}

void TextBox::keepToPlainTextKeys() {
    QsciCommandSet& commands = *standardCommands();
    // Editing commands a programmer's editor adds and a text box lacks.
    for (const auto command :
         {QsciCommand::LineCut, QsciCommand::LineDelete, QsciCommand::LineCopy,
          QsciCommand::LineTranspose, QsciCommand::SelectionDuplicate,
          QsciCommand::SelectionLowerCase, QsciCommand::SelectionUpperCase,
          QsciCommand::EditToggleOvertype, QsciCommand::ZoomIn, QsciCommand::ZoomOut,
          QsciCommand::VCHome, QsciCommand::VCHomeExtend, QsciCommand::VCHomeRectExtend}) {
        if (QsciCommand* bound = commands.find(command)) {
            bound->setKey(0);
            bound->setAlternateKey(0);
        }
    }
    // Home goes to the start of the line, and Ctrl+Shift+Z redoes as well.
    commands.find(QsciCommand::Home)->setKey(Qt::Key_Home);
    commands.find(QsciCommand::HomeExtend)->setKey((Qt::SHIFT | Qt::Key_Home).toCombined());
    commands.find(QsciCommand::HomeRectExtend)
        ->setKey((Qt::ALT | Qt::SHIFT | Qt::Key_Home).toCombined());
    commands.find(QsciCommand::Redo)
        ->setAlternateKey((Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined());
}

std::string_view TextBox::utf8() const {
    return range(0, static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)));
}

std::string_view TextBox::range(std::size_t from, std::size_t to) const {
    // Scintilla closes its gap within the range, moving no more text than that.
    const long bytes = SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from),
                                     static_cast<long>(to - from));
    return {reinterpret_cast<const char*>(bytes), to - from};
}

std::string_view TextBox::around(std::size_t position, std::size_t& start) const {
    // A character takes at most four bytes.
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    start = position >= 4 ? position - 4 : 0;
    return range(start, std::min(length, position + 4));
}

std::u16string TextBox::text() const {
    // A long text comes with room to grow to twice its length: the merge
    // appends to the text it reads from the output box, and room not written
    // to takes address space only, no memory.
    constexpr std::size_t kLong = std::size_t{1} << 20;
    const std::string_view bytes = utf8();
    return toUtf16(bytes, bytes.size() >= kLong ? bytes.size() : 0);
}

void TextBox::setText(std::u16string_view text) {
    // Positions reach Qt's accessibility and input method code as ints.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for a text box");
    }
    std::u16string lines;
    if (text.find(u'\r') != std::u16string_view::npos) {
        lines.assign(text);
        lines.resize(toUnixLineBreaks(lines.data(), lines.size()));
        text = lines;
    }
    const std::string_view current = utf8();
    const CommonPrefix kept = commonPrefix(text, current);
    if (kept.units == text.size() && kept.bytes == current.size()) {
        return;
    }
    // Everything that can fail for want of memory happens before the box is
    // touched.
    const QByteArray added = toUtf8(text.substr(kept.units));
    if (added.size() > std::numeric_limits<int>::max() - static_cast<qsizetype>(kept.bytes)) {
        throw std::length_error("text too long for a text box");
    }

    replaceRange(kept.bytes, current.size(), added);
}

void TextBox::replaceRange(std::size_t from, std::size_t to, const QByteArray& utf8) {
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), static_cast<long>(to));
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()), utf8.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    if (!m_reportingChanges) {
        m_changePending = false;
        emit textChanged();
    }
}

// QScintilla answers every change Scintilla reports by decoding the inserted
// or removed text for accessibility and counting the characters before it,
// listened to or not: for a sheet of rows in the box, that costs more than a
// merge itself, and a tenth of a second for each key typed near its end. So
// Scintilla reports changes in full only while assistive technology listens;
// otherwise only that one is coming, and the box says textChanged itself.
void TextBox::reportChanges(bool inFull) {
    m_reportingChanges = inFull;
    SendScintilla(SCI_SETMODEVENTMASK,
                  static_cast<unsigned long>(inFull ? SC_MODEVENTMASKALL
                                                    : SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
}

void TextBox::accessibilityActiveChanged(bool active) {
    reportChanges(active);
}

void TextBox::replaceSelection(const QByteArray& utf8) {
    if (SendScintilla(SCI_GETSELECTIONS) > 1 || SendScintilla(SCI_SELECTIONISRECTANGLE) != 0) {
        // Scintilla's own way puts the text in place of each part.
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_REPLACESEL, "");
        SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
        SendScintilla(SCI_ENDUNDOACTION);
        SendScintilla(SCI_SCROLLCARET);
        return;
    }
    const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
    const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
    replaceRange(start, end, utf8);
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(start + utf8.size()));
}

void TextBox::paste() {
    if (isReadOnly()) {
        return;
    }
    std::optional<QByteArray> text = ClipboardReader::readText(*this);
    if (!text) {
        return;
    }
    // Straight into the document: Scintilla's own paste copies the text twice
    // more on the way.
    QByteArray& bytes = *text;
    bytes.truncate(static_cast<qsizetype>(
        toUnixLineBreaks(bytes.data(), static_cast<std::size_t>(bytes.size()))));
    replaceSelection(bytes);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    // Tab types a tab in place of the selection, as in any text box, and
    // Shift+Tab does nothing; Scintilla would indent or unindent every
    // selected line instead.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == 0;
    if (event->key() == Qt::Key_Tab && plain && !isReadOnly()) {
        replaceSelection(QByteArrayLiteral("\t"));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && plain &&
        deleteNonCharacter(event->key() == Qt::Key_Backspace)) {
        event->accept();
        return;
    }
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    QsciScintilla::keyPressEvent(event);
    keepSelectionOnCharacters(caret);
}

void TextBox::mousePressEvent(QMouseEvent* event) {
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    QsciScintilla::mousePressEvent(event);
    keepSelectionOnCharacters(caret);
}

void TextBox::mouseMoveEvent(QMouseEvent* event) {
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    QsciScintilla::mouseMoveEvent(event);
    keepSelectionOnCharacters(caret);
}

void TextBox::mouseReleaseEvent(QMouseEvent* event) {
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    QsciScintilla::mouseReleaseEvent(event);
    keepSelectionOnCharacters(caret);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    // Text committed outright replaces the selection as one undoable step;
    // Scintilla would add it a character at a time, the first joined to the
    // removal of the selection.
    if (!m_composing && event->preeditString().isEmpty() && event->replacementLength() == 0 &&
        !event->commitString().isEmpty() && !isReadOnly()) {
        const QString committed = event->commitString();
        replaceSelection(toUtf8(std::u16string_view(
            reinterpret_cast<const char16_t*>(committed.utf16()), committed.size())));
        event->accept();
        return;
    }
    QsciScintilla::inputMethodEvent(event);
    m_composing = !event->preeditString().isEmpty();
}

bool TextBox::deleteNonCharacter(bool before) {
    const auto caret = static_cast<std::size_t>(SendScintilla(SCI_GETCURRENTPOS));
    if (isReadOnly() || caret != static_cast<std::size_t>(SendScintilla(SCI_GETANCHOR))) {
        return false;
    }
    std::size_t offset = 0;
    const std::string_view bytes = around(caret, offset);
    const std::size_t at = caret - offset;
    const std::size_t start = before ? characterStart(bytes, at == 0 ? 0 : at - 1) : at;
    const std::size_t length = nonCharacterLength(bytes, start);
    if (length == 0 || (before && start + length != at)) {
        return false;
    }
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(offset + start),
                  static_cast<long>(offset + start + length));
    SendScintilla(SCI_REPLACESEL, "");
    return true;
}

void TextBox::keepSelectionOnCharacters(long caretBefore) {
    const auto caret = static_cast<std::size_t>(SendScintilla(SCI_GETCURRENTPOS));
    const auto anchor = static_cast<std::size_t>(SendScintilla(SCI_GETANCHOR));
    std::size_t offset = 0;
    std::string_view bytes = around(caret, offset);
    // Onward past a character when moving forward, back to its start otherwise.
    const std::size_t newCaret = offset + (caret > static_cast<std::size_t>(caretBefore)
                                               ? characterEnd(bytes, caret - offset)
                                               : characterStart(bytes, caret - offset));
    bytes = around(anchor, offset);
    const std::size_t newAnchor = offset + characterStart(bytes, anchor - offset);
    if (newCaret != caret || newAnchor != anchor) {
        SendScintilla(SCI_SETSEL, static_cast<unsigned long>(newAnchor),
                      static_cast<long>(newCaret));
    }
}

bool TextBox::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && Utf8MimeData::offersText(*source);
}

QByteArray TextBox::fromMimeData(const QMimeData* source, bool& rectangular) const {
    rectangular = std::any_of(std::begin(kRectangularMimeTypes), std::end(kRectangularMimeTypes),
                              [source](const QString& type) { return source->hasFormat(type); });
    return Utf8MimeData::utf8Of(*source);
}

QMimeData* TextBox::toMimeData(const QByteArray& text, bool rectangular) const {
    // Scintilla hands the selection over as a C string, cut short at the first
    // U+0000; the document itself has all of it.
    QByteArray selected = text;
    const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
    const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
    if (!rectangular && end - start > static_cast<std::size_t>(text.size())) {
        const std::string_view whole = range(start, end);
        if (whole.starts_with(std::string_view(text.constData(), text.size())) &&
            whole[text.size()] == '\0') {
            selected = QByteArray(whole.data(), static_cast<qsizetype>(whole.size()));
        }
    }
    return new Utf8MimeData(std::move(selected));
}

} // namespace ruvodavedor
