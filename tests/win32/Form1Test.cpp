// The Windows window and its text boxes in-process, on real Win32 controls
// (under Wine when cross-built): what the window test cannot reach from
// outside, such as a box that refuses text, or a change of DPI.
#include "Form1.h"
#include "EditControl.h"
#include "Form1Layout.h"
#include "Form1Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

using ruvodavedor::EditControl;
using ruvodavedor::Form1;

namespace {

// Form1's window class is registered only on the first call, since the function-local static is
// initialised once, whichever test calls first.
HINSTANCE instance() {
    static const HINSTANCE module = [] {
        HINSTANCE self = GetModuleHandleW(nullptr);
        Form1::registerClass(self);
        return self;
    }();
    return module;
}

// GetWindowTextLengthW leaves out the terminating NUL, so the buffer gets one unit more and is
// then cut to the count GetWindowTextW reports; each 16-bit wchar_t unit becomes one char16_t.
std::u16string read(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return {text.begin(), text.end()};
}

// On Windows wchar_t and char16_t are both 16-bit units, so the cast hands over the same UTF-16;
// SetWindowTextW stops at the first NUL unit.
void write(HWND control, const std::u16string& text) {
    SetWindowTextW(control, reinterpret_cast<const wchar_t*>(text.c_str()));
}

// A multi-line EDIT as the window makes them, on a window of its own.
class EditControlTest : public testing::Test {
protected:
    void SetUp() override {
        m_control = CreateWindowExW(0, L"EDIT", L"",
                                    WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE |
                                        ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN,
                                    0, 0, 200, 200, nullptr, nullptr, instance(), nullptr);
        ASSERT_NE(m_control, nullptr);
        // A limit of zero sets the control's largest limit, so no case is cut short.
        SendMessageW(m_control, EM_SETLIMITTEXT, 0, 0);
    }
    void TearDown() override { DestroyWindow(m_control); }

    HWND m_control = nullptr;
};

struct Replacement {
    const char* name;
    std::u16string before;
    std::u16string after;
};

TEST_F(EditControlTest, ReplacesExactlyAsOneUndoStep) {
    // In inside_surrogate_pair both emoji share the high surrogate D83D and differ only in the low
    // one, DE00 against DE01, so the two texts part in the middle of a pair.
    const Replacement cases[] = {
        {"append", u"earlier\r\n", u"earlier\r\nab\r\ncd"},
        {"into_empty", u"", u"a\rb\nc\r\nd\u2028e"},
        {"to_empty", u"abc", u""},
        {"middle", u"abcXYZdef", u"abc12def"},
        {"front", u"tail", u"headtail"},
        {"repeated_units_grow", u"aaaa", u"aaaaaa"},
        {"repeated_units_shrink", u"abab", u"ab"},
        {"line_breaks_differ_only", u"a\r\nb", u"a\nb"},
        {"inside_surrogate_pair", u"x\U0001F600y", u"x\U0001F601y"},
        {"append_to_emoji", u"\U0001F469\u200D\U0001F4BB", u"\U0001F469\u200D\U0001F4BB\u200D"},
    };
    for (const Replacement& change : cases) {
        SCOPED_TRACE(change.name);
        write(m_control, change.before);
        // With the undo buffer emptied, the single EM_UNDO below returns to `before` only if
        // setText made exactly one undoable change.
        SendMessageW(m_control, EM_EMPTYUNDOBUFFER, 0, 0);
        EditControl box(m_control);

        box.setText(change.after);
        EXPECT_EQ(box.text(), change.after);
        EXPECT_EQ(read(m_control), change.after);

        SendMessageW(m_control, EM_UNDO, 0, 0);
        EXPECT_EQ(read(m_control), change.before);
    }
}

TEST_F(EditControlTest, RefusedTextLeavesTheBoxAsItWas) {
    const struct {
        const char* name;
        std::size_t limit;
        std::u16string text;
    } cases[] = {
        {"beyond_the_limit", 10, u"abc" + std::u16string(20, u'x')},
        {"beyond_the_limit_in_the_middle", 10, u"a" + std::u16string(20, u'x') + u"bc"},
        {"nul_unit", 0, std::u16string(u"abc\0d", 5)},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        write(m_control, u"abc");
        // The limit is set after "abc" is written. With a limit of 10, both longer texts are 23
        // units and must be refused, while the NUL case lifts the limit to the largest and is
        // refused for its NUL unit alone.
        SendMessageW(m_control, EM_SETLIMITTEXT, refused.limit, 0);
        EditControl box(m_control);

        EXPECT_THROW(box.setText(refused.text), std::runtime_error);
        EXPECT_EQ(read(m_control), u"abc");
    }
}

// GetWindowRect gives screen coordinates; the RECT is mapped as its two corner POINTs into the
// form's client area, so right and bottom are the exclusive edges compared below.
RECT placeInClient(HWND form, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(form, id), &rect);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LOGFONTW fontOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font),
               &font);
    return font;
}

// The fonts the controls carry must match, in height and face, the message font of the non-client
// metrics for the DPI under test.
LOGFONTW messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    return metrics.lfMessageFont;
}

// Wine sends no WM_DPICHANGED of its own, so the test sends one as Windows
// would when the window moves to a monitor of another DPI. The window's
// outer size is Windows' business (the window test checks the client area a
// start at 192 DPI gives); the controls' places and fonts are the window's.
TEST(Form1Test, FollowsTheDpiOfItsMonitor) {
    Form1 form(instance());
    ASSERT_EQ(GetDpiForWindow(form.handle()), 96U) << "the tests expect Wine's default DPI";
    struct Expected {
        UINT dpi;
        RECT text1, text2, command1;
    };
    // Twips scaled and rounded to pixels.
    const Expected cases[] = {
        {144, {36, 24, 218, 422}, {408, 24, 590, 434}, {264, 132, 374, 170}},
        {96, {24, 16, 145, 281}, {272, 16, 393, 289}, {176, 88, 249, 113}},
    };
    // Each 144-DPI place is the 96-DPI one times 1.5: Text1's bottom 281 gives 421.5, shown as
    // 422. Running 96 second checks the way back.
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.dpi);
        // lParam points at the window rectangle suggested for the new DPI; an empty one is sent,
        // since only the controls' places and fonts are checked.
        RECT suggested{100, 100, 100, 100};
        SendMessageW(form.handle(), WM_DPICHANGED, MAKEWPARAM(expected.dpi, expected.dpi),
                     reinterpret_cast<LPARAM>(&suggested));

        const std::pair<int, RECT> places[] = {{ruvodavedor::kText1Id, expected.text1},
                                               {ruvodavedor::kText2Id, expected.text2},
                                               {ruvodavedor::kCommand1Id, expected.command1}};
        for (const auto& [id, want] : places) {
            SCOPED_TRACE(id);
            const RECT got = placeInClient(form.handle(), id);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
            const LOGFONTW font = fontOf(GetDlgItem(form.handle(), id));
            EXPECT_EQ(font.lfHeight, messageFont(expected.dpi).lfHeight);
            EXPECT_EQ(std::wstring(font.lfFaceName), messageFont(expected.dpi).lfFaceName);
        }
    }
}

// What a message box showed, read while it is up and then closed with OK.
struct Shown {
    std::wstring caption;
    std::vector<std::wstring> texts;
};
// The CBT hook has no user parameter, so what it reads goes into this global; the test clears it
// before the hooked click.
Shown shown;

// Each child's text is read into 512 units, so at most 511 are kept, and empty texts are skipped;
// returning TRUE keeps the enumeration going.
BOOL CALLBACK collectText(HWND child, LPARAM) {
    wchar_t text[512]{};
    GetWindowTextW(child, text, 512);
    if (text[0] != L'\0') {
        shown.texts.emplace_back(text);
    }
    return TRUE;
}

// Reads a message box as it becomes active, then closes it with OK.
LRESULT CALLBACK watchForMessageBox(int code, WPARAM wParam, LPARAM lParam) {
    // #32770 is the dialog class message boxes are made of. OK is posted rather than sent, so the
    // box closes from its own message loop after the hook has read it.
    if (code == HCBT_ACTIVATE) {
        const auto window = reinterpret_cast<HWND>(wParam);
        wchar_t className[16]{};
        GetClassNameW(window, className, 16);
        if (std::wstring(className) == L"#32770") {
            wchar_t caption[128]{};
            GetWindowTextW(window, caption, 128);
            shown.caption = caption;
            EnumChildWindows(window, &collectText, 0);
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Form1Test, FailedMergeLeavesBothBoxesAndSaysWhy) {
    Form1 form(instance());
    form.show(SW_SHOWNORMAL);
    HWND text1 = GetDlgItem(form.handle(), ruvodavedor::kText1Id);
    HWND text2 = GetDlgItem(form.handle(), ruvodavedor::kText2Id);
    write(text1, u"a\tb\r\n" + std::u16string(50, u'x'));
    write(text2, u"earlier");
    // Text2 may hold only 20 units, far below the 61 a merge would give: "earlier" (7) plus Text1
    // without its tab (4 + 50).
    SendMessageW(text2, EM_SETLIMITTEXT, 20, 0);

    shown = {};
    // The hook is set for this thread only, and just around the click, so it sees the message box
    // the click opens.
    HHOOK hook = SetWindowsHookExW(WH_CBT, &watchForMessageBox, nullptr, GetCurrentThreadId());
    SendMessageW(GetDlgItem(form.handle(), ruvodavedor::kCommand1Id), BM_CLICK, 0, 0);
    UnhookWindowsHookEx(hook);

    EXPECT_EQ(read(text2), u"earlier");
    EXPECT_EQ(read(text1), u"a\tb\r\n" + std::u16string(50, u'x'));
    EXPECT_EQ(shown.caption, ruvodavedor::kForm1Caption);
    bool saysWhy = false;
    for (const std::wstring& text : shown.texts) {
        saysWhy = saysWhy || text.find(L"could not take") != std::wstring::npos;
    }
    EXPECT_TRUE(saysWhy) << "the message box showed " << shown.texts.size() << " texts";

    // The window goes on working.
    SendMessageW(text2, EM_SETLIMITTEXT, 0, 0);
    // With the limit lifted, the same click succeeds and appends Text1 without its tab.
    SendMessageW(GetDlgItem(form.handle(), ruvodavedor::kCommand1Id), BM_CLICK, 0, 0);
    EXPECT_EQ(read(text2), u"earlierab\r\n" + std::u16string(50, u'x'));
}

} // namespace
