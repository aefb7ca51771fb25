#pragma once

#include "EditBox.h"

#include <Qsci/qsciscintilla.h>

#include <optional>
#include <string>
#include <string_view>

namespace ruvodavedor {

// A plain-text box built on Scintilla, which keeps its text as UTF-8 in one
// buffer and so holds a whole spreadsheet's rows without a per-line object.
//
// Text goes in and out unchanged through typing, input methods, pasting,
// copying, dragging, assistive technology and the EditBox operations, U+0000
// included, with two exceptions: CR LF and lone CR become LF, and a lone
// surrogate, which UTF-8 cannot hold, becomes U+FFFD. A keystroke types what
// it would in the toolkit's own text boxes; Tab types a tab, and Ctrl+Tab and
// Ctrl+Shift+Tab (or Shift+Tab) move the focus on along the window's tab
// order. As an EditBox it is read and written in the UTF-8 it keeps, byte for
// byte.
class TextBox : public QsciScintilla, public EditBox<char> {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent = nullptr);
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    [[nodiscard]] std::string text() const override;

    // Changes only what differs from the current text, as one undoable step,
    // so appending to a long text costs what is appended.
    void setText(std::string_view text) override;

public slots:
    void selectAll(bool select = true) override;
    void copy() override;
    void cut() override;
    void paste() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dropEvent(QDropEvent* event) override;

    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    [[nodiscard]] QByteArray fromMimeData(const QMimeData* source,
                                          bool& rectangular) const override;
    [[nodiscard]] QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

private:
    friend class TextBoxAccessible;

    void lookLikeAPlainTextBox();
    void followPalette();
    void keepToPlainTextKeys();

    // The text as Scintilla holds it, valid until the next change: all of it,
    // the bytes between two positions, and those a character's length either
    // side of a position, which begin at `start`.
    [[nodiscard]] std::string_view utf8() const;
    [[nodiscard]] std::string_view range(std::size_t from, std::size_t to) const;
    [[nodiscard]] std::string_view around(std::size_t position, std::size_t& start) const;
    void replaceSelection(const QByteArray& utf8);
    // The one selection's bytes for the clipboard, where there is one and it
    // is not a rectangle.
    [[nodiscard]] std::optional<QByteArray> selectedForClipboard() const;
    // Offers the selection, as it is, for the primary selection (X11, Wayland).
    void offerForPrimary();
    // Copies the selection to the clipboard, and cuts it where asked.
    void toClipboard(bool cut);
    void tellNoMemoryToCopy();
    // Throws std::bad_alloc, the box unchanged, where memory runs out.
    void replaceRange(std::size_t from, std::size_t to, std::string_view utf8);
    static void ensureMemoryFor(std::size_t bytes);

    // Text that comes in by typing, an input method or assistive technology,
    // with the line breaks the box keeps, and the way it goes in.
    [[nodiscard]] static QByteArray typedBytes(const QString& text);
    void type(const QString& text);
    [[nodiscard]] bool boundToCommand(const QKeyEvent& event) const;
    void moveFocus(bool next);

    void reportChanges();
    bool m_changePending = false;

    // Scintilla takes Unicode's noncharacters (U+FDD0, U+FFFE and the like)
    // for malformed bytes and would move the caret and delete one byte of
    // them at a time; these keep both to whole characters.
    bool deleteNonCharacter(bool before);
    void keepSelectionOnCharacters(long caretBefore);

    // Whether an input method is composing text in the box.
    bool m_composing = false;
};

} // namespace ruvodavedor
