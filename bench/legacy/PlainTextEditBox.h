#pragma once

#include "EditBox.h"

#include <QPlainTextEdit>

#include <optional>

namespace ruvodavedor {

// The text box the window had before its boxes moved to Scintilla, built on
// QPlainTextEdit; kept so the window benchmark can weigh the two in one run.
// It hands text over unchanged: pasting in, copying or dragging out, and
// reading or replacing its text through EditBox all keep every code unit.
// Only line breaks follow the platform.
class PlainTextEditBox : public QPlainTextEdit, public EditBox<char16_t> {
    Q_OBJECT

public:
    explicit PlainTextEditBox(QWidget* parent = nullptr);

    [[nodiscard]] std::u16string text() const override;

    // Changes only what differs from the current text, as one undoable step,
    // so appending to a long text costs what is appended.
    void setText(std::u16string_view text) override;

protected:
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    [[nodiscard]] const QString& currentText() const;

    // The text as last read, so that a merge, which reads the box and then
    // replaces it, walks the document once. Dropped at every change.
    mutable std::optional<QString> m_text;
};

} // namespace ruvodavedor
