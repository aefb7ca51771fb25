#pragma once

#include <QAccessibleWidget>

#include <cstddef>
#include <string_view>

namespace ruvodavedor {

class TextBox;

// What assistive technology (a screen reader, a magnifier, a braille display)
// reads of a text box and does with it. Scintilla's own answers fail at the
// end of the text, where a screen reader's Say All asks, and count
// noncharacters byte by byte; these answer every request at every offset,
// the empty box and the end of the text included.
//
// Offsets count characters (code points), as AT-SPI does; an offset past
// either end is taken as that end.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit TextBoxAccessible(TextBox& box);

    // The factory Qt asks for the accessible object of each text box.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    // What the box tells assistive technology that listens: text about to go
    // in or out at a byte position, and where the caret and selection are.
    static void textInserting(TextBox& box, std::size_t position, std::string_view text);
    static void textRemoving(TextBox& box, std::size_t position, std::size_t length);
    static void selectionMoved(TextBox& box);

    [[nodiscard]] QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    [[nodiscard]] int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    [[nodiscard]] int cursorPosition() const override;
    void setCursorPosition(int position) override;

    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] QString text(int startOffset, int endOffset) const override;
    [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const override;
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const override;
    [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                       int* startOffset, int* endOffset) const override;
    [[nodiscard]] int characterCount() const override;

    [[nodiscard]] QRect characterRect(int offset) const override;
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    enum class Side { Before, At, After };
    QString textBeside(Side side, int offset, QAccessible::TextBoundaryType boundaryType,
                       int* startOffset, int* endOffset) const;

    [[nodiscard]] TextBox& box() const;
    [[nodiscard]] std::string_view bytes() const;
    // The byte position of a character offset, and back.
    [[nodiscard]] std::size_t positionOf(int offset) const;
    [[nodiscard]] int offsetOf(std::size_t position) const;

    // What was last told of the caret and selection.
    int m_caret = -1;
    int m_selectionStart = -1;
    int m_selectionEnd = -1;
};

} // namespace ruvodavedor
