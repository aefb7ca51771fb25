#include "TextBox.h"

#include "ClipboardReader.h"
#include "TextBoxAccessible.h"
#include "Utf8MimeData.h"
#include "Utf8Text.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace ruvodavedor {
namespace {

// From this size on a change is worth preparing for: the document grown
// first, the memory it takes made sure of.
constexpr std::size_t kLargeChange = std::size_t{1} << 20;

const QString kRectangularMimeTypes[] = {QStringLiteral("text/x-qscintilla-rectangular"),
                                         QStringLiteral("MSDEVColumnSelect")};

bool offersColumns(const QMimeData& source) {
    return std::any_of(std::begin(kRectangularMimeTypes), std::end(kRectangularMimeTypes),
                       [&source](const QString& type) { return source.hasFormat(type); });
}

std::u16string_view unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Whether the toolkit's own text boxes type a keystroke's text: format
// characters (ZWNJ is Shift+Space on a Persian keyboard) always; otherwise,
// unless Ctrl alone or with Shift is held, printable and private-use
// characters and any character beyond the Basic Multilingual Plane.
bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format) {
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return false;
    }
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Scintilla hands text over as a C string, with U+0000 turned into a space or
// ending it: whether text is what Scintilla made of the document's bytes.
bool fromDocument(const QByteArray& text, std::string_view document) {
    const auto size = static_cast<std::size_t>(text.size());
    if (size > document.size() || (size < document.size() && document[size] != '\0')) {
        return false;
    }
    for (std::size_t at = 0; at < size; ++at) {
        if (text[static_cast<qsizetype>(at)] != document[at] &&
            !(document[at] == '\0' && text[static_cast<qsizetype>(at)] == ' ')) {
            return false;
        }
    }
    return true;
}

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

    // Assistive technology gets the box's own accessible object rather than
    // Scintilla's.
    static const bool accessible = [] {
        QAccessible::installFactory(&TextBoxAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible);

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length) {
                const auto at = static_cast<std::size_t>(position);
                const auto size = static_cast<std::size_t>(length);
                if ((type & SC_MOD_BEFOREINSERT) != 0) {
                    m_changePending = true;
                    TextBoxAccessible::textInserting(*this, at,
                                                     text != nullptr ? std::string_view(text, size)
                                                                     : std::string_view());
                } else if ((type & SC_MOD_BEFOREDELETE) != 0) {
                    m_changePending = true;
                    TextBoxAccessible::textRemoving(*this, at, size);
                }
            });
    // Scintilla brings its display up to date once a change is complete.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (m_changePending) {
            m_changePending = false;
            emit textChanged();
        }
        if ((updated & (SC_UPDATE_SELECTION | SC_UPDATE_CONTENT)) != 0) {
            TextBoxAccessible::selectionMoved(*this);
        }
    });
    // Scintilla asks for the text it is about to show to be styled, before
    // every paint. Left unstyled, each paint counts as a change of style, and
    // Scintilla compares every line it shows with its layout again, character
    // by character: a whole line, however long. The box shows one style, so
    // text is styled as soon as it is asked for.
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int position) {
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(position));
    });
    reportChanges();
    ClipboardReader::follow();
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

std::string TextBox::text() const {
    // A long text comes with room to grow to twice its length: the merge
    // appends to the text it reads from the output box, and room not written
    // to takes address space only, no memory.
    constexpr std::size_t kLong = std::size_t{1} << 20;
    const std::string_view bytes = utf8();
    std::string text;
    text.reserve(bytes.size() >= kLong ? 2 * bytes.size() : bytes.size());
    text.assign(bytes);
    return text;
}

void TextBox::setText(std::string_view text) {
    // Positions reach Qt's accessibility and input method code as ints.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for a text box");
    }
    const std::string_view current = utf8();
    std::size_t kept = commonPrefix(text, current);
    // The match ends before a CR, so that a CR and the LF after it become
    // one LF together.
    if (kept > 0 && text[kept - 1] == '\r') {
        --kept;
    }
    std::string_view added = text.substr(kept);
    std::string lines;
    if (added.find('\r') != std::string_view::npos) {
        lines.assign(added);
        lines.resize(toUnixLineBreaks(lines.data(), lines.size()));
        added = lines;
    }
    if (added == current.substr(kept)) {
        return;
    }
    replaceRange(kept, current.size(), added);
}

void TextBox::replaceRange(std::size_t from, std::size_t to, std::string_view utf8) {
    const std::size_t removed = to - from;
    if (removed + utf8.size() >= kLargeChange) {
        // For a large text, the document grows before it takes the text in.
        // Left to itself, Scintilla copies the inserted text for undo first
        // and grows its document after: the old document is then freed last,
        // too late to hold the undo copy, which takes fresh memory. Grown
        // first, the old document's memory is free for the undo copy (see
        // HugePages.cpp). The room to spare keeps typing afterwards from
        // growing it all again.
        std::size_t room = 0;
        if (utf8.size() >= kLargeChange) {
            const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
            const std::size_t needed = length - removed + utf8.size();
            room = std::min<std::size_t>(needed + needed / 8,
                                         static_cast<std::size_t>(std::numeric_limits<int>::max()));
        }
        ensureMemoryFor(room + 2 * (removed + utf8.size()));
        if (room > 0) {
            SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(room));
        }
    }
    SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), static_cast<long>(to));
    // Scintilla wants a pointer even to no text.
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(utf8.size()),
                  utf8.empty() ? "" : utf8.data());
    SendScintilla(SCI_ENDUNDOACTION);
    m_changePending = false;
    emit textChanged();
    if (SendScintilla(SCI_GETSTATUS) != SC_STATUS_OK) {
        SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
        throw std::bad_alloc();
    }
}

// Scintilla keeps an allocation failure to itself, and one in the middle of
// a change can leave its buffers part changed, or believing in room they do
// not have. So a large change starts only once the memory it takes has been
// found: the document's larger block beside the old one, a copy of what it
// removes and of what it adds for undo, and the line index, at most as much
// again.
void TextBox::ensureMemoryFor(std::size_t bytes) {
    void* probe = std::malloc(bytes);
    if (probe == nullptr) {
        throw std::bad_alloc();
    }
    std::free(probe);
}

// QScintilla answers every change Scintilla reports in full by decoding the
// inserted or removed text for accessibility and counting the characters
// before it the slow way, listened to or not: for a sheet of rows in the box,
// that costs more than a merge itself, and a tenth of a second for each key
// typed near its end. So Scintilla reports only that a change is coming; the
// box says textChanged itself and tells assistive technology, while one
// listens, through its own accessible object.
void TextBox::reportChanges() {
    SendScintilla(SCI_SETMODEVENTMASK,
                  static_cast<unsigned long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
}

void TextBox::replaceSelection(const QByteArray& utf8) {
    if (SendScintilla(SCI_GETSELECTIONS) > 1 || SendScintilla(SCI_SELECTIONISRECTANGLE) != 0) {
        // Scintilla's own way puts the text in place of each part.
        const auto parts = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONS));
        const auto added = static_cast<std::size_t>(utf8.size()) * parts;
        if (added >= kLargeChange) {
            ensureMemoryFor(4 * added);
        }
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_REPLACESEL, "");
        SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
        SendScintilla(SCI_ENDUNDOACTION);
        SendScintilla(SCI_SCROLLCARET);
        return;
    }
    const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
    const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
    replaceRange(start, end, {utf8.constData(), static_cast<std::size_t>(utf8.size())});
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(start + utf8.size()));
}

// The selection goes to the clipboard as the box keeps it, in one copy, and
// every reader gets it converted to the form it asks for only then.
// Scintilla's own copy would go through two copies of its own, the second cut
// short at the first U+0000, and a third to mend that.
std::optional<QByteArray> TextBox::selectedForClipboard() const {
    if (SendScintilla(SCI_GETSELECTIONS) != 1 || SendScintilla(SCI_SELECTIONISRECTANGLE) != 0) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
    const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
    const std::string_view selected = range(start, end);
    // Selecting the text has offered it as the primary selection already
    // (X11, Wayland): the same bytes serve the clipboard too.
    if (const auto* primary = qobject_cast<const Utf8MimeData*>(
            QGuiApplication::clipboard()->mimeData(QClipboard::Selection))) {
        const QByteArray held = Utf8MimeData::utf8Of(*primary);
        if (std::string_view(held.constData(), static_cast<std::size_t>(held.size())) == selected) {
            return held;
        }
    }
    return QByteArray(selected.data(), static_cast<qsizetype>(selected.size()));
}

// Scintilla's own select-all offers the primary selection through two whole
// copies of the text at once, one of them cut short at the first U+0000 and
// mended with a third; for a sheet of rows that is twice its memory again
// before a copy is even asked for. The same selection made here is offered in
// one copy, which Ctrl+C then shares.
void TextBox::selectAll(bool select) {
    if (!select) {
        QsciScintilla::selectAll(false);
        return;
    }
    // As Scintilla selects all: one plain selection, the caret at the start.
    const long length = SendScintilla(SCI_GETLENGTH);
    SendScintilla(SCI_CLEARSELECTIONS);
    SendScintilla(SCI_SETSELECTION, 0UL, length);
    offerForPrimary();
    TextBoxAccessible::selectionMoved(*this);
    // What Scintilla says of a new selection, by which QScintilla keeps
    // track of whether there is one.
    emit QSCN_SELCHANGED(length > 0);
}

void TextBox::offerForPrimary() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || SendScintilla(SCI_GETSELECTIONEMPTY) != 0) {
        return;
    }
    try {
        if (std::optional<QByteArray> selected = selectedForClipboard()) {
            clipboard->setMimeData(new Utf8MimeData(std::move(*selected)), QClipboard::Selection);
        }
    } catch (const std::bad_alloc&) {
        // The selection is made all the same; only the middle-click paste
        // goes without it.
    }
}

void TextBox::copy() {
    toClipboard(false);
}

void TextBox::cut() {
    if (!isReadOnly()) {
        toClipboard(true);
    }
}

void TextBox::toClipboard(bool cut) {
    if (SendScintilla(SCI_GETSELECTIONEMPTY) != 0) {
        return;
    }
    try {
        std::optional<QByteArray> selected = selectedForClipboard();
        if (!selected) {
            cut ? QsciScintilla::cut() : QsciScintilla::copy();
            return;
        }
        const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
        const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
        ClipboardReader::give(std::move(*selected));
        if (cut) {
            replaceRange(start, end, {});
            SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
            SendScintilla(SCI_SCROLLCARET);
        }
    } catch (const std::bad_alloc&) {
        tellNoMemoryToCopy();
    }
}

void TextBox::tellNoMemoryToCopy() {
    QMessageBox::warning(window(), window()->windowTitle(),
                         tr("Nothing was copied: there is not enough memory for a copy of the "
                            "selected text."));
}

void TextBox::paste() {
    if (isReadOnly()) {
        return;
    }
    try {
        std::optional<QByteArray> text = ClipboardReader::readText(*this);
        if (!text) {
            return;
        }
        // Straight into the document: Scintilla's own paste copies the text
        // twice more on the way.
        QByteArray& bytes = *text;
        bytes.truncate(static_cast<qsizetype>(
            toUnixLineBreaks(bytes.data(), static_cast<std::size_t>(bytes.size()))));
        replaceSelection(bytes);
    } catch (const std::bad_alloc&) {
        ClipboardReader::tellNoMemory(*this);
    }
}

QByteArray TextBox::typedBytes(const QString& text) {
    QByteArray bytes = toUtf8(unitsOf(text));
    bytes.truncate(static_cast<qsizetype>(
        toUnixLineBreaks(bytes.data(), static_cast<std::size_t>(bytes.size()))));
    return bytes;
}

void TextBox::type(const QString& text) {
    const QByteArray bytes = typedBytes(text);
    if (SendScintilla(SCI_GETSELECTIONS) == 1 && SendScintilla(SCI_GETSELECTIONEMPTY) != 0) {
        // As Scintilla types: a run of typing is undone as one.
        SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.constData());
        SendScintilla(SCI_SCROLLCARET);
    } else {
        replaceSelection(bytes);
    }
}

bool TextBox::boundToCommand(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return const_cast<TextBox*>(this)->standardCommands()->boundTo(event.key() |
                                                                   modifiers.toInt()) != nullptr;
}

// Tab types a tab, so the keyboard leaves a box the way it leaves GTK's text
// views: on with Ctrl+Tab, back with Ctrl+Shift+Tab or Shift+Tab.
void TextBox::moveFocus(bool next) {
    QAbstractScrollArea::focusNextPrevChild(next);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        event->accept();
        return;
    }
    // Tab types a tab in place of the selection, as in any text box, where
    // Scintilla would indent or unindent every selected line instead.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        const bool back = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) != 0;
        if (plain && !isReadOnly()) {
            replaceSelection(QByteArrayLiteral("\t"));
        } else if ((modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) == Qt::NoModifier) {
            moveFocus(!back);
        }
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && plain &&
        deleteNonCharacter(event->key() == Qt::Key_Backspace)) {
        event->accept();
        return;
    }
    // Scintilla's commands first, then the text of the key, as the toolkit's
    // own boxes take it; Scintilla would type only printable characters,
    // and those also with Ctrl held.
    const bool command = boundToCommand(*event);
    if (!command && !isReadOnly() && typesText(*event)) {
        type(event->text());
        event->accept();
        return;
    }
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    if (!command && !event->text().isEmpty()) {
        QKeyEvent withoutText(event->type(), event->key(), event->modifiers(),
                              event->nativeScanCode(), event->nativeVirtualKey(),
                              event->nativeModifiers(), QString(), event->isAutoRepeat(),
                              static_cast<quint16>(event->count()));
        QsciScintilla::keyPressEvent(&withoutText);
        event->setAccepted(withoutText.isAccepted());
    } else {
        QsciScintilla::keyPressEvent(event);
    }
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
        type(event->commitString());
        event->accept();
        return;
    }
    if (event->commitString().contains(u'\r')) {
        QInputMethodEvent withLineFeeds(event->preeditString(), event->attributes());
        withLineFeeds.setCommitString(QString(event->commitString())
                                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                          .replace(u'\r', u'\n'),
                                      event->replacementStart(), event->replacementLength());
        QsciScintilla::inputMethodEvent(&withLineFeeds);
        event->setAccepted(withLineFeeds.isAccepted());
    } else {
        QsciScintilla::inputMethodEvent(event);
    }
    m_composing = !event->preeditString().isEmpty();
}

// What an input method sees of the text: the caret's line, at most a few
// thousand bytes of it either side of the caret, with positions in UTF-16
// units as Qt counts them. Scintilla's own answers hand over the whole
// paragraph, which in a sheet of rows is the whole text, at every question
// an input method asks, and count positions in bytes.
QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    constexpr std::size_t kAround = 2048;
    const auto caret = static_cast<std::size_t>(SendScintilla(SCI_GETCURRENTPOS));
    const auto anchor = static_cast<std::size_t>(SendScintilla(SCI_GETANCHOR));
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const auto lineStart = static_cast<std::size_t>(
        SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    const auto lineEnd = static_cast<std::size_t>(
        SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)));
    const auto unitsBetween = [this](std::size_t from, std::size_t to) {
        return static_cast<int>(toQString(range(from, to)).size());
    };
    std::size_t offset = 0;
    std::string_view near;
    // The window, its ends on character boundaries.
    std::size_t from = caret - std::min(caret - lineStart, kAround);
    near = around(from, offset);
    from = offset + characterEnd(near, from - offset);
    std::size_t to = caret + std::min(lineEnd - caret, kAround);
    near = around(to, offset);
    to = offset + characterStart(near, to - offset);
    from = std::min(from, caret);
    to = std::max(to, caret);

    switch (query) {
    case Qt::ImSurroundingText:
        return toQString(range(from, to));
    case Qt::ImTextBeforeCursor:
        return toQString(range(from, caret));
    case Qt::ImTextAfterCursor:
        return toQString(range(caret, to));
    case Qt::ImCursorPosition:
        return unitsBetween(from, caret);
    case Qt::ImAnchorPosition:
        return unitsBetween(from, std::clamp(anchor, from, to));
    case Qt::ImCurrentSelection: {
        const auto start = std::min(caret, anchor);
        const auto end = std::max(caret, anchor);
        return end - start <= 2 * kAround ? toQString(range(start, end)) : QString();
    }
    default:
        return QsciScintilla::inputMethodQuery(query);
    }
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
    rectangular = offersColumns(*source);
    return Utf8MimeData::utf8Of(*source);
}

QMimeData* TextBox::toMimeData(const QByteArray& text, bool rectangular) const {
    // Copies, cuts and drags of the selection: the document itself has all of
    // it, U+0000 included.
    QByteArray selected = text;
    if (!rectangular && SendScintilla(SCI_GETSELECTIONS) == 1) {
        const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
        const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
        const std::string_view whole = range(start, end);
        // Scintilla's copy is the document's bytes where these hold no
        // U+0000; else the document has the whole of it.
        const bool wholeCopy = static_cast<std::size_t>(text.size()) == whole.size() &&
                               std::memchr(whole.data(), 0, whole.size()) == nullptr;
        if (!wholeCopy && fromDocument(text, whole)) {
            try {
                selected = QByteArray(whole.data(), static_cast<qsizetype>(whole.size()));
            } catch (const std::bad_alloc&) {
                // Scintilla's copy, then, without its U+0000.
            }
        }
    }
    return new Utf8MimeData(std::move(selected));
}

// Scintilla would take the dropped text as a C string, cut short at U+0000,
// and could drop it between the bytes of a noncharacter; column text is left
// to it.
void TextBox::dropEvent(QDropEvent* event) {
    const QMimeData* source = event->mimeData();
    if (isReadOnly() || source == nullptr || !canInsertFromMimeData(source)) {
        event->ignore();
        return;
    }
    if (offersColumns(*source)) {
        QsciScintilla::dropEvent(event);
        return;
    }
    QByteArray bytes;
    try {
        if (event->source() != nullptr) {
            bytes = Utf8MimeData::utf8Of(*source);
        } else if (std::optional<QByteArray> text = ClipboardReader::readDrop(*this, *source)) {
            // Another program's text, waited for as a paste is.
            bytes = std::move(*text);
        } else {
            // Answered as refused, so that a program moving its text out
            // keeps it.
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return;
        }
    } catch (const std::bad_alloc&) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        ClipboardReader::tellNoMemory(*this);
        return;
    }
    event->acceptProposedAction();
    bytes.truncate(static_cast<qsizetype>(
        toUnixLineBreaks(bytes.data(), static_cast<std::size_t>(bytes.size()))));

    const QPoint point = event->position().toPoint();
    const long pointed = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()),
                                       static_cast<long>(point.y()));
    std::size_t offset = 0;
    const std::string_view near = around(static_cast<std::size_t>(pointed), offset);
    std::size_t at = offset + characterStart(near, static_cast<std::size_t>(pointed) - offset);

    // Text dragged within the box moves, or is copied with Ctrl held; dropped
    // onto itself it stays where it is.
    const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
    const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
    const bool own = event->source() == this && SendScintilla(SCI_GETSELECTIONS) == 1;
    const bool moving = own && event->dropAction() == Qt::MoveAction;
    if (own && at >= start && at <= end && (moving || (at != start && at != end))) {
        SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(at));
        return;
    }
    const std::size_t changed = static_cast<std::size_t>(bytes.size()) + (moving ? end - start : 0);
    if (changed >= kLargeChange) {
        try {
            ensureMemoryFor(2 * changed);
        } catch (const std::bad_alloc&) {
            ClipboardReader::tellNoMemory(*this);
            return;
        }
    }
    SendScintilla(SCI_BEGINUNDOACTION);
    if (moving) {
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start),
                      static_cast<long>(end));
        SendScintilla(SCI_REPLACETARGET, uintptr_t{0}, "");
        if (at > start) {
            at -= end - start;
        }
    }
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(at), static_cast<long>(at));
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData());
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(at),
                  static_cast<long>(at + static_cast<std::size_t>(bytes.size())));
    SendScintilla(SCI_ENDUNDOACTION);
}

} // namespace ruvodavedor
