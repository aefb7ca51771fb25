#pragma once

#include "EditBox.h"

#include <windows.h>

namespace ruvodavedor {

// An EDIT control seen as an EditBox of the UTF-16 units it keeps. Every unit
// is kept as given, line breaks included; the control cannot hold U+0000, so
// a text with one is refused like any other the control will not take whole.
class EditControl : public EditBox<char16_t> {
public:
    EditControl() = default;
    explicit EditControl(HWND control)
        : m_control(control) {}

    void attach(HWND control) { m_control = control; }
    [[nodiscard]] HWND handle() const { return m_control; }

    [[nodiscard]] std::u16string text() const override;

    // Replaces only the part that differs, as the control's one undo step, so
    // appending costs what is appended and Ctrl+Z takes back exactly this.
    // Throws std::runtime_error, the text unchanged, if the control refuses.
    void setText(std::u16string_view text) override;

private:
    HWND m_control = nullptr;
};

} // namespace ruvodavedor
