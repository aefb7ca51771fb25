/*
 * Builds and runs the program's window out of plain Win32 controls: two multi-line EDIT boxes, a
 * push button and a tooltip. windowProc finds the Form1 through the pointer stored in the window's
 * user data at WM_NCCREATE and hands messages to onMessage. onMessage creates the controls on
 * WM_CREATE, runs the merge on a click or Enter, and moves the focus for Tab. Layout is kept in
 * twips and turned into pixels by applyDpi, which also makes the font and icons for that DPI,
 * while fitToClientArea sizes the outer window around the client area. registerClass must run
 * before the constructor.
 */
#include "Form1.h"

#include "Command1Click.h"
#include "Form1Layout.h"
#include "Form1Text.h"
#include "MergeError.h"

#include <windows.h>

#include <commctrl.h>

#include <stdexcept>
#include <string>

namespace ruvodavedor {
namespace {

constexpr wchar_t kClassName[] = L"ruvodavedor.Form1";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = 0;

// MulDiv rounds rather than truncates: 1815 twips is 121 pixels at 96 DPI and 181.5, rounded to
// 182, at 144 DPI.
int toPixels(int twips, UINT dpi) {
    return MulDiv(twips, static_cast<int>(dpi), kTwipsPerInch);
}

HWND createChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                 DWORD exStyle, ControlId id) {
    // Created with no size, since place sets it afterwards; the control id travels in the menu
    // parameter, as child windows take it.
    HWND child = CreateWindowExW(
        exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (child == nullptr) {
        throw std::runtime_error("cannot create a control of the window");
    }
    return child;
}

void place(HWND control, const TwipRect& rect, UINT dpi) {
    SetWindowPos(control, nullptr, toPixels(rect.left, dpi), toPixels(rect.top, dpi),
                 toPixels(rect.width, dpi), toPixels(rect.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void addTooltip(HWND tooltip, HWND owner, HWND control, const wchar_t* text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_SUBCLASS lets the tooltip watch the control's mouse messages itself, so the message loop
    // relays nothing; with TTF_IDISHWND, uId is the control's handle.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring fromUtf8(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
    // With a length of -1 the count includes the terminating zero, which is dropped here after the
    // copy; a count of 0 above, for bytes that cannot be converted, gives an empty message.
    wide.resize(static_cast<std::size_t>(units - 1));
    return wide;
}

// Shows the busy cursor for as long as it lives; the merge does not return to
// the message loop, so nothing sets another cursor meanwhile.
class BusyCursor {
public:
    // SetCursor returns the cursor it replaces, which the destructor puts back.
    BusyCursor()
        : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~BusyCursor() { SetCursor(m_previous); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    HCURSOR m_previous;
};

} // namespace

void Form1::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The procedure is static and reaches the object through the window's user data.
    windowClass.lpfnWndProc = &Form1::windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one stands for that colour's brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0) {
        throw std::runtime_error("cannot register the window class");
    }
}

Form1::Form1(HINSTANCE instance) {
    // The size follows once the window knows the DPI of the monitor it is on.
    m_window =
        CreateWindowExW(kExStyle, kClassName, kForm1Caption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (m_window == nullptr) {
        throw std::runtime_error("cannot create the window");
    }
    const UINT dpi = GetDpiForWindow(m_window);
    // A 0 from GetDpiForWindow means the call failed; the layout then uses 96 DPI.
    applyDpi(dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi);
    fitToClientArea(nullptr);
}

Form1::~Form1() {
    // m_window is already null once WM_NCDESTROY has run, so a window the user closed is not
    // destroyed again.
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
    if (m_font != nullptr) {
        DeleteObject(m_font);
    }
    for (HICON icon : {m_bigIcon, m_smallIcon}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
}

void Form1::show(int showCommand) {
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
    SetFocus(m_text1.handle());
}

bool Form1::handleKeys(MSG& msg) {
    if (m_window == nullptr) {
        return false;
    }
    const bool inBox = msg.hwnd == m_text1.handle() || msg.hwnd == m_text2.handle();
    // Taking the key before IsDialogMessageW is what keeps Escape from reaching the box.
    if (inBox && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        return true;
    }
    // IsDialogMessageW turns Tab, Shift+Tab and Enter into WM_NEXTDLGCTL and WM_COMMAND for this
    // window and dispatches what it takes itself.
    return IsDialogMessageW(m_window, &msg) != FALSE;
}

EditBox<char16_t>& Form1::Text1() {
    return m_text1;
}

EditBox<char16_t>& Form1::Text2() {
    return m_text2;
}

LRESULT CALLBACK Form1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no pointer in the user data and get default
    // handling below.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->onMessage(window, message, wParam, lParam);
}

LRESULT Form1::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        try {
            createControls();
        } catch (const std::exception&) {
            // Returning -1 here makes CreateWindowExW fail, so the constructor throws.
            return -1;
        }
        return 0;
    case WM_COMMAND:
        // Enter on the focused button arrives as IDOK from the dialog keyboard
        // handling, since the window has no default button.
        if ((LOWORD(wParam) == kCommand1Id && HIWORD(wParam) == BN_CLICKED) ||
            (LOWORD(wParam) == IDOK && GetFocus() == m_command1)) {
            merge();
            return 0;
        }
        break;
    case WM_NEXTDLGCTL:
        // Sent by the dialog keyboard handling and by a multi-line EDIT for
        // Tab and Shift+Tab; a plain window would ignore it.
        if (LOWORD(lParam) != 0) {
            SetFocus(reinterpret_cast<HWND>(wParam));
        } else {
            moveFocus(wParam != 0);
        }
        return 0;
    case WM_ACTIVATE:
        // Give the focus back where it was when the user comes back.
        if (LOWORD(wParam) == WA_INACTIVE) {
            m_focusBeforeDeactivation = GetFocus();
        } else {
            HWND focus = m_focusBeforeDeactivation;
            // The saved control may be gone or may not belong to this window; Text1 is then the
            // fallback.
            if (focus == nullptr || !IsChild(m_window, focus)) {
                focus = m_text1.handle();
            }
            SetFocus(focus);
        }
        return 0;
    case WM_DPICHANGED: {
        // The new DPI is in both words of wParam; only the corner of the suggested rectangle is
        // used, since the size comes from the layout.
        applyDpi(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const POINT topLeft{suggested->left, suggested->top};
        fitToClientArea(&topLeft);
        return 0;
    }
    case WM_DESTROY:
        // Ends the message loop in wWinMain.
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The handle is no longer valid after this message, and clearing it keeps the destructor
        // from destroying it.
        m_window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Form1::createControls() {
    // Both scroll bars and no wrapping, no length limit of their own; Enter
    // starts a new line.
    constexpr DWORD kBoxStyle = WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE |
                                ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN;
    m_text1.attach(createChild(m_window, WC_EDITW, L"", kBoxStyle, WS_EX_CLIENTEDGE, kText1Id));
    m_text2.attach(createChild(m_window, WC_EDITW, L"", kBoxStyle, WS_EX_CLIENTEDGE, kText2Id));
    m_command1 = createChild(m_window, WC_BUTTONW, kCommand1Caption, WS_TABSTOP | BS_PUSHBUTTON, 0,
                             kCommand1Id);
    for (HWND box : {m_text1.handle(), m_text2.handle()}) {
        // A limit of 0 gives the largest text the control allows instead of its small default.
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    }

    m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                m_window, nullptr, nullptr, nullptr);
    // When the tooltip cannot be made, the window works without one.
    if (m_tooltip != nullptr) {
        addTooltip(m_tooltip, m_window, m_text1.handle(), kText1Tooltip);
        addTooltip(m_tooltip, m_window, m_text2.handle(), kText2Tooltip);
    }
}

void Form1::applyDpi(UINT dpi) {
    m_dpi = dpi;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    HFONT font = nullptr;
    // lfMessageFont comes sized for this DPI; if the call fails, font stays null and WM_SETFONT
    // puts the controls back on the system font.
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
        font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    for (HWND control : {m_text1.handle(), m_text2.handle(), m_command1}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The old font is deleted only once every control has the new one, so none keeps a deleted
    // handle.
    if (m_font != nullptr) {
        DeleteObject(m_font);
    }
    m_font = font;

    setIcons(dpi);

    place(m_text1.handle(), kText1Place, dpi);
    place(m_text2.handle(), kText2Place, dpi);
    place(m_command1, kCommand1Place, dpi);
}

void Form1::setIcons(UINT dpi) {
    // Each size picked from the icon group for this DPI, not scaled from another.
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_window, GWLP_HINSTANCE));
    // LoadImageW picks from the IDI_ICON1 group the image nearest the size GetSystemMetricsForDpi
    // gives for this DPI.
    const auto load = [&](int width, int height) {
        return static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON,
                                             GetSystemMetricsForDpi(width, dpi),
                                             GetSystemMetricsForDpi(height, dpi), 0));
    };
    HICON big = load(SM_CXICON, SM_CYICON);
    HICON small = load(SM_CXSMICON, SM_CYSMICON);
    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The previous icons are destroyed only after WM_SETICON has replaced them in the window.
    for (HICON icon : {m_bigIcon, m_smallIcon}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    m_bigIcon = big;
    m_smallIcon = small;
}

void Form1::fitToClientArea(const POINT* topLeft) {
    // The frame is measured as drawn rather than computed for the DPI: Wine
    // draws it for the system's DPI while the window's own may be another,
    // and the client area is what the layout needs.
    RECT outer{};
    RECT inner{};
    GetWindowRect(m_window, &outer);
    GetClientRect(m_window, &inner);
    // The client rectangle starts at 0,0, so its right and bottom are its width and height; frame
    // is what the border and caption add.
    const SIZE frame{(outer.right - outer.left) - inner.right,
                     (outer.bottom - outer.top) - inner.bottom};
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (topLeft == nullptr ? SWP_NOMOVE : 0U);
    const POINT at = topLeft == nullptr ? POINT{} : *topLeft;
    // At 96 DPI the client area comes to 445 by 324 pixels.
    SetWindowPos(m_window, nullptr, at.x, at.y, toPixels(kClientWidthTwips, m_dpi) + frame.cx,
                 toPixels(kClientHeightTwips, m_dpi) + frame.cy, flags);
}

void Form1::moveFocus(bool backwards) {
    // GetNextDlgTabItem looks among the WS_TABSTOP children, wrapping around at the ends; null
    // means there is none.
    HWND next = GetNextDlgTabItem(m_window, GetFocus(), backwards ? TRUE : FALSE);
    if (next == nullptr) {
        return;
    }
    SetFocus(next);
    // As in a dialog box, a box reached with Tab has its text selected.
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        // A selection from 0 to -1 takes all the text.
        SendMessageW(next, EM_SETSEL, 0, -1);
    }
}

void Form1::merge() {
    try {
        // The cursor comes back as the try block is left, so it is restored before any message box
        // appears.
        const BusyCursor busy;
        Command1_Click(*this);
    } catch (const MergeError& error) {
        // The merge error's text is UTF-8 and becomes the warning's wide text.
        const std::wstring sentence = fromUtf8(error.what());
        MessageBoxW(m_window, sentence.c_str(), kForm1Caption, MB_OK | MB_ICONWARNING);
    }
}

} // namespace ruvodavedor
