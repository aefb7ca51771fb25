#include "PlainTextEditBox.h"

#include "PlainText.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ruvodavedor {

PlainTextEditBox::PlainTextEditBox(QWidget* parent)
    : QPlainTextEdit(parent) {
    // Every edit, including setText's own insertion, emits contentsChanged, so the next read
    // rebuilds from the document.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { m_text.reset(); });
}

const QString& PlainTextEditBox::currentText() const {
    if (!m_text) {
        m_text = documentText(*document());
    }
    return *m_text;
}

std::u16string PlainTextEditBox::text() const {
    return currentText().toStdU16String();
}

void PlainTextEditBox::setText(std::u16string_view text) {
    // Document positions are ints; refuse before touching anything.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for a text box");
    }
    // The document holds no CR, so only text with one needs a copy to compare
    // against it.
    const QStringView given(text.data(), static_cast<qsizetype>(text.size()));
    QString normalized;
    QStringView wanted = given;
    if (given.contains(u'\r')) {
        normalized = withUnixLineBreaks(given.toString());
        wanted = normalized;
    }
    const QString current = currentText();

    const auto differ =
        std::mismatch(current.cbegin(), current.cend(), wanted.cbegin(), wanted.cend());
    // Document positions match text indexes, so the first differing index is also the cursor
    // position. For example, current "abc" and wanted "abXd" give kept 2, and "c" is replaced by
    // "Xd".
    const auto kept = static_cast<int>(differ.first - current.cbegin());
    // Identical texts leave the document alone and add no undo step.
    if (kept == current.size() && kept == wanted.size()) {
        return;
    }

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(kept);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    insertText(cursor, wanted.sliced(kept));
    cursor.endEditBlock();
}

QMimeData* PlainTextEditBox::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    auto* data = new QMimeData;
    data->setText(currentText().sliced(selection.selectionStart(),
                                       selection.selectionEnd() - selection.selectionStart()));
    return data;
}

void PlainTextEditBox::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly() || !source->hasText()) {
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // insertText requires LF-only text, so CR LF and lone CR are converted first.
    insertText(cursor, withUnixLineBreaks(source->text()));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace ruvodavedor
