#pragma once

#include "EditControl.h"
#include "MergeForm.h"

#include <windows.h>

namespace ruvodavedor {

// The program's one window: the source box, the Merge button and the box that
// gathers merged rows, as plain Win32 controls.
class Form1 : public MergeForm<char16_t> {
public:
    // Registers the window class; call once before the first Form1.
    static void registerClass(HINSTANCE instance);

    // Creates the window, at the system's default position and hidden.
    explicit Form1(HINSTANCE instance);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Shows the window with the focus in Text1.
    void show(int showCommand);

    [[nodiscard]] HWND handle() const { return m_window; }

    // The window's keyboard handling, for the message loop to call before it
    // dispatches msg: true when msg has been dealt with. Tab, Shift+Tab and
    // Enter on the button work as in any window of controls; Escape in a box
    // does nothing, where a multi-line EDIT would close its parent.
    bool handleKeys(MSG& msg);

    EditBox<char16_t>& Text1() override;
    EditBox<char16_t>& Text2() override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void applyDpi(UINT dpi);
    void setIcons(UINT dpi);
    // Sizes the window so that its client area is the layout's at its DPI,
    // keeping its place or moving it to topLeft.
    void fitToClientArea(const POINT* topLeft);
    void moveFocus(bool backwards);
    void merge();

    HWND m_window = nullptr;
    EditControl m_text1;
    EditControl m_text2;
    HWND m_command1 = nullptr;
    HWND m_tooltip = nullptr;
    HFONT m_font = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    HWND m_focusBeforeDeactivation = nullptr;
};

} // namespace ruvodavedor
