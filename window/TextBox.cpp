/*
 * A plain-text edit box whose text is read and written as UTF-16 and kept with Unix line breaks.
 * setText rewrites only the part after the longest common prefix, as one undoable step, and
 * returns early when nothing differs. Copying the selection and pasting both pass their text
 * through the same helpers used for the whole document.
 */
#include "TextBox.h"

#include "PlainText.h"

#include <QMimeData>
#include <QTextCursor>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ruvodavedor {

TextBox::TextBox(QWidget* parent)
    : QPlainTextEdit(parent) {}

std::u16string TextBox::text() const {
    return documentText(*document()).toStdU16String();
}

void TextBox::setText(std::u16string_view text) {
    // Document positions are ints; refuse before touching anything.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for a text box");
    }
    const QString wanted =
        withUnixLineBreaks(QStringView(text.data(), static_cast<qsizetype>(text.size())));
    const QString current = documentText(*document());

    const auto differ =
        std::mismatch(current.cbegin(), current.cend(), wanted.cbegin(), wanted.cend());
    // The common prefix decides where editing starts: for current "abc" and wanted "abd", kept is
    // 2 and only "c" is replaced by "d".
    const auto kept = static_cast<int>(differ.first - current.cbegin());
    // Equal texts leave the document, its undo history and the caret as they were.
    if (kept == current.size() && kept == wanted.size()) {
        return;
    }

    QTextCursor cursor(document());
    // The edit block makes the removal of the old tail and the insertion of the new one a single
    // undo step.
    cursor.beginEditBlock();
    cursor.setPosition(kept);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    insertText(cursor, QStringView(wanted).sliced(kept));
    cursor.endEditBlock();
}

QMimeData* TextBox::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    auto* data = new QMimeData;
    data->setText(documentText(*document(), selection.selectionStart(), selection.selectionEnd()));
    return data;
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly() || !source->hasText()) {
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Pasted text gets the same line-break conversion as setText before it is inserted at the
    // caret.
    insertText(cursor, withUnixLineBreaks(source->text()));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace ruvodavedor
