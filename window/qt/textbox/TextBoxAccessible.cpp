/*
 * Answers assistive technology for a TextBox by reading Scintilla's UTF-8 buffer in place and
 * translating between character offsets and byte positions through positionOf and offsetOf, both
 * built on a word-at-a-time count of non-trail bytes. Boundary queries convert only the offset's
 * line and its neighbours to UTF-16 and find character, word or line spans there with spanAt. The
 * static hooks let the box announce text before it goes in or out, and caret or selection moves;
 * the last keeps what it last announced in the accessible object, so only changes are sent.
 */
#include "TextBoxAccessible.h"

#include "TextBox.h"
#include "Utf8Text.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ruvodavedor {
namespace {

using Sci = QsciScintillaBase;

// A trail byte has the bit pattern 10xxxxxx; every other byte starts a character.
bool isTrailByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The characters that begin in bytes, that is the bytes that are no UTF-8
// trail bytes; eight at a time, as a sheet of rows runs to tens of megabytes.
std::size_t characters(std::string_view bytes) {
    constexpr std::uint64_t kHigh = 0x8080808080808080U;
    std::size_t count = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        // Shifting left by one moves each byte's bit 6 into its own bit 7, so masking with kHigh
        // leaves bit 7 set exactly where bit 7 is 1 and bit 6 is 0, that is on trail bytes. For
        // the bytes C3 A9 ('é'), only A9 is counted as a trail byte. Byte order does not matter
        // because the bits are only counted.
        count += 8 - static_cast<std::size_t>(std::popcount(word & ~(word << 1) & kHigh));
    }
    for (; at < bytes.size(); ++at) {
        count += isTrailByte(bytes[at]) ? 0 : 1;
    }
    return count;
}

// Clamps to INT_MAX, since the accessibility interface counts in int and a huge text could exceed
// it.
int asOffset(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

// The characters in the first `units` UTF-16 units of text.
int charactersIn(const QString& text, qsizetype units) {
    int count = 0;
    for (qsizetype at = 0; at < units && at < text.size(); ++at) {
        // A low surrogate directly after a high surrogate completes a pair and is not a new
        // character; a lone surrogate counts as one.
        count +=
            text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate() ? 0 : 1;
    }
    return count;
}

// The UTF-16 units of the first `count` characters of text.
qsizetype unitsFor(const QString& text, int count) {
    qsizetype at = 0;
    for (; count > 0 && at < text.size(); --count) {
        // A pair takes two units; a lone high surrogate at the end or before a non-low unit takes
        // one.
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() &&
                      text.at(at + 1).isLowSurrogate()
                  ? 2
                  : 1;
    }
    return at;
}

// Unit indices into a QString, end exclusive; -1 in both marks no span.
struct Span {
    qsizetype start = -1;
    qsizetype end = -1;
};

bool inWord(QChar unit) {
    // Surrogate units count as word characters, so characters outside the Basic Multilingual Plane
    // join the word around them.
    return unit.isLetterOrNumber() || unit.isMark() || unit.isSurrogate();
}

// The character, word or line of text that the unit at `at` belongs to;
// a line with its line feed, a word as a run of letters, digits and marks,
// anything else a character of its own. Sentences and paragraphs of a plain
// text box are its lines.
Span spanAt(const QString& text, qsizetype at, QAccessible::TextBoundaryType boundary) {
    const qsizetype size = text.size();
    // Out of range, including -1, gives no span, which the callers rely on at either end of the
    // text.
    if (at < 0 || at >= size) {
        return {};
    }
    switch (boundary) {
    case QAccessible::CharBoundary:
        break;
    case QAccessible::WordBoundary:
        if (inWord(text.at(at))) {
            qsizetype start = at;
            qsizetype end = at;
            while (start > 0 && inWord(text.at(start - 1))) {
                --start;
            }
            while (end < size && inWord(text.at(end))) {
                ++end;
            }
            return {start, end};
        }
        // A unit outside a word falls through to be a character span of its own.
        break;
    default: {
        // From -1, lastIndexOf would search from the end.
        const qsizetype start = at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
        const qsizetype feed = text.indexOf(u'\n', at);
        return {start, feed < 0 ? size : feed + 1};
    }
    }
    // A character span keeps a surrogate pair whole, whichever of its two units `at` points to.
    const bool pair =
        text.at(at).isHighSurrogate() && at + 1 < size && text.at(at + 1).isLowSurrogate();
    if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate()) {
        return {at - 1, at + 1};
    }
    return {at, at + (pair ? 2 : 1)};
}

QString rgb(const QColor& colour) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

TextBoxAccessible::TextBoxAccessible(TextBox& box)
    : QAccessibleWidget(&box, QAccessible::EditableText) {}

QAccessibleInterface* TextBoxAccessible::create(const QString& className, QObject* object) {
    auto* box = qobject_cast<TextBox*>(object);
    // Returns null for objects that are not a TextBox and for any other class name, so Qt goes on
    // to other factories.
    if (box == nullptr || className != QLatin1String(TextBox::staticMetaObject.className())) {
        return nullptr;
    }
    return new TextBoxAccessible(*box);
}

TextBox& TextBoxAccessible::box() const {
    // The cast holds because the constructor only ever receives a TextBox.
    return *static_cast<TextBox*>(widget());
}

std::string_view TextBoxAccessible::bytes() const {
    return box().utf8();
}

std::size_t TextBoxAccessible::positionOf(int offset) const {
    const std::string_view text = bytes();
    // Negative offsets count as zero.
    std::size_t remaining = offset > 0 ? static_cast<std::size_t>(offset) : 0;
    std::size_t at = 0;
    while (at + 8 <= text.size()) {
        const std::size_t inWord = characters(text.substr(at, 8));
        // Whole words are skipped while they hold no more characters than remain; the byte loop
        // then stops at the lead byte of the next character. An offset past the end runs on to the
        // text's size.
        if (inWord > remaining) {
            break;
        }
        remaining -= inWord;
        at += 8;
    }
    for (; at < text.size(); ++at) {
        if (!isTrailByte(text[at])) {
            if (remaining == 0) {
                break;
            }
            --remaining;
        }
    }
    return at;
}

int TextBoxAccessible::offsetOf(std::size_t position) const {
    const std::string_view text = bytes();
    // Positions past the end are clamped to the end before counting.
    return asOffset(characters(text.substr(0, std::min(position, text.size()))));
}

QAccessible::State TextBoxAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    if (box().isReadOnly()) {
        state.readOnly = true;
    } else {
        state.editable = true;
    }
    return state;
}

void* TextBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QString TextBoxAccessible::text(QAccessible::Text t) const {
    return QAccessibleWidget::text(t);
}

int TextBoxAccessible::characterCount() const {
    return asOffset(characters(bytes()));
}

QString TextBoxAccessible::text(int startOffset, int endOffset) const {
    const std::size_t start = positionOf(startOffset);
    // A negative end offset means the end of the text; start at or past end gives an empty string.
    const std::size_t end = endOffset < 0 ? bytes().size() : positionOf(endOffset);
    if (start >= end) {
        return {};
    }
    return toQString(box().range(start, end));
}

void TextBoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // Only Scintilla's main selection is reported, as index 0, and only when it is not empty.
    const auto start = static_cast<std::size_t>(box().SendScintilla(Sci::SCI_GETSELECTIONSTART));
    const auto end = static_cast<std::size_t>(box().SendScintilla(Sci::SCI_GETSELECTIONEND));
    if (selectionIndex == 0 && start != end) {
        *startOffset = offsetOf(start);
        *endOffset = offsetOf(end);
    }
}

int TextBoxAccessible::selectionCount() const {
    return box().SendScintilla(Sci::SCI_GETSELECTIONSTART) !=
                   box().SendScintilla(Sci::SCI_GETSELECTIONEND)
               ? 1
               : 0;
}

void TextBoxAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TextBoxAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        // Collapses the selection onto the caret, leaving the caret where it is.
        box().SendScintilla(Sci::SCI_SETEMPTYSELECTION,
                            box().SendScintilla(Sci::SCI_GETCURRENTPOS));
    }
}

void TextBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) {
        // SCI_SETSEL takes the anchor and then the caret, so the caret lands at endOffset.
        box().SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(positionOf(startOffset)),
                            static_cast<long>(positionOf(endOffset)));
    }
}

int TextBoxAccessible::cursorPosition() const {
    return offsetOf(static_cast<std::size_t>(box().SendScintilla(Sci::SCI_GETCURRENTPOS)));
}

void TextBoxAccessible::setCursorPosition(int position) {
    // SCI_GOTOPOS also drops any selection and scrolls the caret into view.
    box().SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(positionOf(position)));
}

QString TextBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    return textBeside(Side::Before, offset, boundaryType, startOffset, endOffset);
}

QString TextBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const {
    return textBeside(Side::After, offset, boundaryType, startOffset, endOffset);
}

QString TextBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const {
    return textBeside(Side::At, offset, boundaryType, startOffset, endOffset);
}

// Asked about the line the offset is on and the lines either side of it,
// which hold every character, word and line before, at and after it. (Qt's
// own rules for these loop forever over some texts.)
QString TextBoxAccessible::textBeside(Side side, int offset,
                                      QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const {
    *startOffset = *endOffset = -1;
    // An offset of -1 stands for the end of the text; any other offset outside 0..count gets no
    // text and -1 in both offsets.
    const int count = characterCount();
    if (offset == -1) {
        offset = count;
    }
    if (offset < 0 || offset > count) {
        return {};
    }
    if (boundaryType == QAccessible::NoBoundary) {
        // With no boundary only the whole text is "at" an offset; nothing is before or after it.
        if (side != Side::At) {
            return {};
        }
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    }
    const TextBox& box = this->box();
    const std::size_t position = positionOf(offset);
    const long line = box.SendScintilla(Sci::SCI_LINEFROMPOSITION, position);
    const auto first = static_cast<std::size_t>(box.SendScintilla(
        Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(std::max(0L, line - 1))));
    const auto end = static_cast<std::size_t>(box.SendScintilla(
        Sci::SCI_POSITIONFROMLINE,
        static_cast<unsigned long>(std::min(line + 2, box.SendScintilla(Sci::SCI_GETLINECOUNT)))));
    // Keeps the window reaching the offset even where the line positions fall short of it.
    const std::size_t last = std::max(end, std::min(bytes().size(), position));
    const QString lines = first < last ? toQString(box.range(first, last)) : QString();
    // Character offset of the window's first byte, added back to every unit index found in the
    // window.
    const int base = offsetOf(first);

    const qsizetype at = unitsFor(lines, offset - base);
    // At the end of the text, the last word or line is the one at it.
    Span span = spanAt(lines, at, boundaryType);
    // For "ab cd" and offset 5, at is 5 and spanAt(4) gives the word "cd" at 3..5, which ends at
    // the text's end and is kept. For "ab cd\n" the unit before is a line feed, so the empty last
    // line has no word or line at it.
    if (span.start < 0 && boundaryType != QAccessible::CharBoundary && at == lines.size()) {
        span = spanAt(lines, at - 1, boundaryType);
        if (span.end != lines.size() || (at > 0 && lines.at(at - 1) == u'\n')) {
            span = {};
        }
    }
    switch (side) {
    case Side::Before:
        // Before takes the span ending just ahead of the current one, or just ahead of `at` when
        // there is none; at the start this asks for -1 and so finds nothing.
        span = spanAt(lines, (span.start < 0 ? at : span.start) - 1, boundaryType);
        break;
    case Side::At:
        break;
    case Side::After:
        // After takes the span starting where the current one ends.
        span = spanAt(lines, span.start < 0 ? at : span.end, boundaryType);
        break;
    }
    if (span.start < 0) {
        return {};
    }
    const qsizetype start = span.start;
    const qsizetype stop = span.end;
    const QString found = lines.mid(start, stop - start);
    *startOffset = base + charactersIn(lines, start);
    *endOffset = base + charactersIn(lines, stop);
    return found;
}

QRect TextBoxAccessible::characterRect(int offset) const {
    const TextBox& box = this->box();
    const std::string_view text = bytes();
    const std::size_t position = positionOf(offset);
    const long x = box.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(position));
    const long y = box.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, static_cast<long>(position));
    const long line = box.SendScintilla(Sci::SCI_LINEFROMPOSITION, position);
    // The line's height, not the character's, so every character on a line reports the same
    // height.
    const long height = box.SendScintilla(Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line));
    // As wide as the character is shown: up to the next one on its line; a
    // line break and the end of the text take no width.
    long width = 0;
    if (position < text.size() && text[position] != '\n') {
        const std::size_t next = characterEnd(text, position + 1);
        // The next character's x gives the width only when it is on the same line; a character
        // that ends its line gets width 0.
        if (box.SendScintilla(Sci::SCI_LINEFROMPOSITION, next) == line) {
            width =
                box.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(next)) - x;
        }
    }
    const QPoint topLeft =
        box.viewport()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y)));
    return {topLeft, QSize(static_cast<int>(std::max(0L, width)), static_cast<int>(height))};
}

int TextBoxAccessible::offsetAtPoint(const QPoint& point) const {
    const TextBox& box = this->box();
    const QPoint local = box.viewport()->mapFromGlobal(point);
    const long position =
        box.SendScintilla(Sci::SCI_CHARPOSITIONFROMPOINTCLOSE,
                          static_cast<unsigned long>(local.x()), static_cast<long>(local.y()));
    // Scintilla returns -1 for a point not close to any character.
    if (position < 0) {
        return -1;
    }
    return offsetOf(static_cast<std::size_t>(position));
}

void TextBoxAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // SCI_SCROLLRANGE takes the secondary position first, so the start is brought into view in
    // preference to the end.
    box().SendScintilla(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(positionOf(endIndex)),
                        static_cast<long>(positionOf(startIndex)));
}

// The whole text is in one font and colour.
QString TextBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const int count = characterCount();
    if (offset == -1) {
        offset = count;
    }
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    const TextBox& box = this->box();
    const QFontInfo font(box.font());
    QString family = font.family();
    // Backslash comes first in the list so the backslashes added by later escapes are not escaped
    // again.
    for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'}) {
        family.replace(special, QString(u'\\') + special);
    }
    return QStringLiteral("background-color:%1;color:%2;font-family:\"%3\";font-size:%4pt;"
                          "font-style:%5;font-weight:%6;")
        .arg(rgb(box.paper()), rgb(box.color()), family)
        .arg(font.pointSize())
        .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"),
             font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
}

void TextBoxAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void TextBoxAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void TextBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    TextBox& box = this->box();
    // A read-only box ignores edits from assistive technology instead of applying them.
    if (box.isReadOnly()) {
        return;
    }
    // Offsets given in either order are put in order before conversion.
    const std::size_t start = positionOf(std::min(startOffset, endOffset));
    const std::size_t end = positionOf(std::max(startOffset, endOffset));
    // typedBytes turns CR LF and lone CR into LF, as for typed text.
    const QByteArray bytes = TextBox::typedBytes(text);
    box.replaceRange(start, end, {bytes.constData(), static_cast<std::size_t>(bytes.size())});
}

void TextBoxAccessible::textInserting(TextBox& box, std::size_t position, std::string_view text) {
    // Nothing is counted when no assistive technology listens, sparing a count over a possibly
    // very large text on every edit.
    if (!QAccessible::isActive()) {
        return;
    }
    // Called before the insertion, so the bytes before the position are still the old text.
    const std::string_view before = box.range(0, position);
    QAccessibleTextInsertEvent event(&box, asOffset(characters(before)), toQString(text));
    QAccessible::updateAccessibility(&event);
}

void TextBoxAccessible::textRemoving(TextBox& box, std::size_t position, std::size_t length) {
    if (!QAccessible::isActive()) {
        return;
    }
    const std::string_view before = box.range(0, position);
    // The removed text has to be read here, while it is still in the buffer.
    QAccessibleTextRemoveEvent event(&box, asOffset(characters(before)),
                                     toQString(box.range(position, position + length)));
    QAccessible::updateAccessibility(&event);
}

void TextBoxAccessible::selectionMoved(TextBox& box) {
    if (!QAccessible::isActive()) {
        return;
    }
    auto* accessible =
        dynamic_cast<TextBoxAccessible*>(QAccessible::queryAccessibleInterface(&box));
    if (accessible == nullptr) {
        return;
    }
    const int caret = accessible->cursorPosition();
    int start = 0;
    int end = 0;
    accessible->selection(0, &start, &end);
    // Only a changed selection or caret is announced; the -1 defaults make the first call always
    // announce both.
    if (start != accessible->m_selectionStart || end != accessible->m_selectionEnd) {
        accessible->m_selectionStart = start;
        accessible->m_selectionEnd = end;
        QAccessibleTextSelectionEvent event(&box, start, end);
        // The selection event also carries the caret, so the caret value sent matches the
        // selection.
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    }
    if (caret != accessible->m_caret) {
        accessible->m_caret = caret;
        QAccessibleTextCursorEvent event(&box, caret);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace ruvodavedor
