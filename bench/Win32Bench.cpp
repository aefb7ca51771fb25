// Times a merge through the real Windows window against the least the output
// box needs to show the same text: setting it into the empty box with
// SetWindowTextW. Then the whole of Text2 is copied as Ctrl+A, Ctrl+C copy it
// and read back through the clipboard as another program reads it, against a
// paste of as much text. Google Benchmark is not built for Windows here, so
// the program times itself and prints the ratios, taken in one run.
#include "Form1.h"
#include "Form1Layout.h"
#include "SpreadsheetText.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kCells = 5;
constexpr int kRounds = 2;

void processMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t length(HWND box) {
    return static_cast<std::size_t>(GetWindowTextLengthW(box));
}

bool putOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) {
        return false;
    }
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (memory != nullptr) {
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!done) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
    return done;
}

std::wstring textOf(HWND box) {
    std::wstring text(length(box) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The clipboard's text as another program reads it, and the size of the
// block that holds it.
bool readClipboard(HWND owner, std::wstring& text, std::size_t& bytes) {
    if (!OpenClipboard(owner)) {
        return false;
    }
    HANDLE memory = GetClipboardData(CF_UNICODETEXT);
    const auto* units =
        memory != nullptr ? static_cast<const wchar_t*>(GlobalLock(memory)) : nullptr;
    if (units != nullptr) {
        bytes = GlobalSize(memory);
        text.assign(units, wcsnlen(units, bytes / sizeof(wchar_t)));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return units != nullptr;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

int main() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ruvodavedor::Form1::registerClass(instance);
    ruvodavedor::Form1 form(instance);
    form.show(SW_SHOWNORMAL);
    processMessages();
    HWND text1 = GetDlgItem(form.handle(), ruvodavedor::kText1Id);
    HWND text2 = GetDlgItem(form.handle(), ruvodavedor::kText2Id);
    HWND command1 = GetDlgItem(form.handle(), ruvodavedor::kCommand1Id);

    const std::u16string rows = ruvodavedor::bench::spreadsheetText(kRows, kCells);
    const std::wstring source(rows.begin(), rows.end());
    std::wstring result = source;
    std::erase(result, L'\t');

    if (!putOnClipboard(form.handle(), source)) {
        std::fputs("cannot put the rows on the clipboard\n", stderr);
        return 1;
    }
    SetFocus(text1);
    auto start = Clock::now();
    SendMessageW(text1, WM_PASTE, 0, 0);
    UpdateWindow(text1);
    const double paste = secondsSince(start);
    if (length(text1) != source.size()) {
        std::fprintf(stderr, "the paste gave %zu units, not %zu\n", length(text1), source.size());
        return 1;
    }
    std::printf("%zu rows of %zu cells, %zu UTF-16 units\n", kRows, kCells, source.size());
    std::printf("paste into Text1                 %8.3f s\n", paste);

    std::vector<double> clicks;
    std::vector<double> floors;
    const auto emptyText2 = [&] {
        SetWindowTextW(text2, L"");
        processMessages();
    };
    const auto click = [&] {
        emptyText2();
        start = Clock::now();
        SendMessageW(command1, BM_CLICK, 0, 0);
        UpdateWindow(text2);
        clicks.push_back(secondsSince(start));
        return length(text2) == result.size();
    };
    const auto floor = [&] {
        emptyText2();
        start = Clock::now();
        SetWindowTextW(text2, result.c_str());
        UpdateWindow(text2);
        floors.push_back(secondsSince(start));
        return length(text2) == result.size();
    };
    // Alternated, so that whatever the process learns as it goes (a grown
    // heap, cached glyphs) favours neither side.
    for (int round = 0; round < kRounds; ++round) {
        if (!click() || !floor() || !floor() || !click()) {
            std::fputs("Text2 did not end up holding the merged rows\n", stderr);
            return 1;
        }
    }
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        std::printf("Merge click into empty Text2      %8.3f s\n", clicks[i]);
    }
    for (std::size_t i = 0; i < floors.size(); ++i) {
        std::printf("SetWindowTextW into empty Text2   %8.3f s\n", floors[i]);
    }
    std::printf("\nratio Merge click / SetWindowTextW = %.2f (means of %zu each)\n",
                mean(clicks) / mean(floors), clicks.size());

    // Text2 holds the merged rows once: copied whole, as Ctrl+A and Ctrl+C do.
    const std::wstring held = textOf(text2);
    start = Clock::now();
    SendMessageW(text2, EM_SETSEL, 0, -1);
    const double select = secondsSince(start);
    start = Clock::now();
    SendMessageW(text2, WM_COPY, 0, 0);
    const double copy = secondsSince(start);
    std::wstring copied;
    std::size_t block = 0;
    start = Clock::now();
    const bool read = readClipboard(form.handle(), copied, block);
    const double reading = secondsSince(start);
    if (!read || copied != held) {
        std::fprintf(stderr, "the clipboard gave %zu units back, not Text2's %zu\n", copied.size(),
                     held.size());
        return 1;
    }
    // As much text pasted into an emptied Text1, from a clipboard of the
    // program's own.
    SetWindowTextW(text1, L"");
    if (!putOnClipboard(form.handle(), held)) {
        std::fputs("cannot put Text2's text on the clipboard\n", stderr);
        return 1;
    }
    SetFocus(text1);
    start = Clock::now();
    SendMessageW(text1, WM_PASTE, 0, 0);
    UpdateWindow(text1);
    const double pasteHeld = secondsSince(start);
    if (length(text1) != held.size()) {
        std::fprintf(stderr, "the paste of Text2's text gave %zu units, not %zu\n", length(text1),
                     held.size());
        return 1;
    }
    std::printf("\nText2 copied whole: %zu UTF-16 units, a clipboard block of %zu bytes\n",
                held.size(), block);
    std::printf("select all of Text2 (EM_SETSEL)  %8.3f s\n", select);
    std::printf("copy it (WM_COPY)                %8.3f s\n", copy);
    std::printf("read it back (GetClipboardData)  %8.3f s\n", reading);
    std::printf("paste as much into Text1         %8.3f s\n", pasteHeld);
    std::printf("\nratio copy / paste of the same text = %.2f\n", copy / pasteHeld);
    std::printf("ratio read / paste of the same text = %.2f\n", reading / pasteHeld);
    return 0;
}
