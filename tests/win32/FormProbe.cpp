// Looks into the running ruvodavedor window from another process in the same
// Wine prefix, as the window tests need what the clipboard cannot carry
// exactly. Usage: form_probe COMMAND
//   text1, text2  the box's text as raw UTF-16LE on stdout
//   set1          replaces Text1's text with the raw UTF-16LE read from stdin
//   layout        one line per fact about the window and its controls
//   tooltip       the text of every tooltip the program shows, once one
//                 shows or after three seconds: a tooltip hides again a few
//                 seconds after it shows, and starting this program under
//                 Wine can take that long on a busy machine, so the wait is
//                 made here rather than by calling again
// Exits 3 while the window does not exist.
#include "Form1Layout.h"

#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Control {
    const char* name;
    int id;
};
constexpr Control kControls[] = {{"Text1", ruvodavedor::kText1Id},
                                 {"Text2", ruvodavedor::kText2Id},
                                 {"Command1", ruvodavedor::kCommand1Id}};

HWND findForm() {
    return FindWindowW(L"ruvodavedor.Form1", nullptr);
}

std::wstring windowText(HWND window) {
    const auto units = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(units + 1, L'\0');
    const auto copied = static_cast<std::size_t>(SendMessageW(
        window, WM_GETTEXT, static_cast<WPARAM>(units + 1), reinterpret_cast<LPARAM>(text.data())));
    text.resize(copied);
    return text;
}

std::string utf8(std::wstring_view text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes,
                        nullptr, nullptr);
    return out;
}

int bit(LONG_PTR style, LONG_PTR flag) {
    return (style & flag) == flag ? 1 : 0;
}

void printLayout(HWND form) {
    RECT client{};
    GetClientRect(form, &client);
    wchar_t className[64]{};
    GetClassNameW(form, className, static_cast<int>(std::size(className)));
    const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
    std::printf("form class=%s caption=%d sysmenu=%d minimizebox=%d maximizebox=%d "
                "thickframe=%d\n",
                utf8(className).c_str(), bit(style, WS_CAPTION), bit(style, WS_SYSMENU),
                bit(style, WS_MINIMIZEBOX), bit(style, WS_MAXIMIZEBOX), bit(style, WS_THICKFRAME));
    std::printf("title %s\n", utf8(windowText(form)).c_str());
    std::printf("client %ld %ld\n", client.right, client.bottom);
    for (const Control& control : kControls) {
        HWND child = GetDlgItem(form, control.id);
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
        const LONG_PTR childStyle = GetWindowLongPtrW(child, GWL_STYLE);
        std::printf("%s at %ld %ld %ld %ld tabstop=%d", control.name, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, bit(childStyle, WS_TABSTOP));
        if (control.id == ruvodavedor::kCommand1Id) {
            std::printf(" text=%s default=%d\n", utf8(windowText(child)).c_str(),
                        (childStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 1 : 0);
        } else {
            std::printf(
                " multiline=%d hscroll=%d vscroll=%d wantreturn=%d limit=%llu\n",
                bit(childStyle, ES_MULTILINE), bit(childStyle, WS_HSCROLL),
                bit(childStyle, WS_VSCROLL), bit(childStyle, ES_WANTRETURN),
                static_cast<unsigned long long>(SendMessageW(child, EM_GETLIMITTEXT, 0, 0)));
        }
    }

    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &thread);
    const char* focus = "none";
    for (const Control& control : kControls) {
        if (thread.hwndFocus != nullptr && thread.hwndFocus == GetDlgItem(form, control.id)) {
            focus = control.name;
        }
    }
    std::printf("focus %s\n", focus);
    UINT monitorDpi = 0;
    UINT unused = 0;
    GetDpiForMonitor(MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI,
                     &monitorDpi, &unused);
    std::printf(
        "dpi window=%u monitor=%u system=%u awareness=%d\n", GetDpiForWindow(form), monitorDpi,
        GetDpiForSystem(),
        static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(form))));
}

struct Tooltips {
    DWORD process = 0;
    std::vector<std::string> shown;
};

BOOL CALLBACK collectTooltip(HWND window, LPARAM tooltips) {
    auto& found = *reinterpret_cast<Tooltips*>(tooltips);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64]{};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    if (process == found.process && IsWindowVisible(window) &&
        std::wstring_view(className) == TOOLTIPS_CLASSW) {
        found.shown.push_back(utf8(windowText(window)));
    }
    return TRUE;
}

void printTooltips(HWND form) {
    Tooltips tooltips;
    GetWindowThreadProcessId(form, &tooltips.process);
    for (int attempt = 0; attempt < 60 && tooltips.shown.empty(); ++attempt) {
        if (attempt != 0) {
            Sleep(50);
        }
        EnumWindows(&collectTooltip, reinterpret_cast<LPARAM>(&tooltips));
    }
    for (const std::string& text : tooltips.shown) {
        std::printf("%s\n", text.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Sizes as the window has them, in its own pixels, not scaled to 96 DPI
    // as a process unaware of DPI would be shown them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    const std::string_view command = argc == 2 ? argv[1] : "";
    HWND form = findForm();
    if (form == nullptr) {
        return 3;
    }
    if (command == "text1" || command == "text2") {
        const std::wstring text = windowText(
            GetDlgItem(form, command == "text1" ? ruvodavedor::kText1Id : ruvodavedor::kText2Id));
        std::fwrite(text.data(), sizeof(wchar_t), text.size(), stdout);
    } else if (command == "set1") {
        std::vector<wchar_t> text;
        wchar_t unit = 0;
        while (std::fread(&unit, sizeof(unit), 1, stdin) == 1) {
            text.push_back(unit);
        }
        text.push_back(L'\0');
        SendMessageW(GetDlgItem(form, ruvodavedor::kText1Id), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(text.data()));
    } else if (command == "layout") {
        printLayout(form);
    } else if (command == "tooltip") {
        printTooltips(form);
    } else {
        std::fputs("usage: form_probe text1|text2|set1|layout|tooltip\n", stderr);
        return 2;
    }
    return 0;
}
