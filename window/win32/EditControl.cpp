/*
 * Reads and writes the UTF-16 text of a Win32 EDIT control through window messages. setText
 * compares the new text with what the control holds and keeps their longest shared prefix and
 * suffix. It clears the undo buffer and sends only the middle as one undoable replacement. If the
 * control's length afterwards differs from the new text's length, it puts the old middle back,
 * clears the undo buffer again and throws.
 */
#include "EditControl.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace ruvodavedor {
namespace {

// The Win32 wide functions take the same UTF-16 units under their own type.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::size_t length(HWND control) {
    return static_cast<std::size_t>(GetWindowTextLengthW(control));
}

void select(HWND control, std::size_t from, std::size_t to) {
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
}

void replaceSelection(HWND control, const std::u16string& text, bool undoable) {
    SendMessageW(control, EM_REPLACESEL, undoable ? TRUE : FALSE,
                 reinterpret_cast<LPARAM>(wide(text)));
}

} // namespace

std::u16string EditControl::text() const {
    const std::size_t units = length(m_control);
    std::u16string text(units, u'\0');
    // GetWindowTextW writes a terminating zero, which the string's own
    // terminator has room for.
    const int copied = GetWindowTextW(m_control, reinterpret_cast<wchar_t*>(text.data()),
                                      static_cast<int>(units + 1));
    // The copy can be shorter than the length reported beforehand, so the string is cut to the
    // units actually copied; a failed call's 0 leaves it empty.
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

void EditControl::setText(std::u16string_view text) {
    const std::u16string current = this->text();
    const std::size_t common = std::min(current.size(), text.size());
    const std::size_t prefix = static_cast<std::size_t>(
        std::mismatch(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(common),
                      text.begin())
            .first -
        current.begin());
    std::size_t suffix = 0;
    // The suffix may reach only into what the prefix left over, so the two never overlap:
    // replacing "abab" by "ab" gives prefix 2 and suffix 0, so 2 units are removed and nothing is
    // inserted.
    while (suffix < common - prefix &&
           current[current.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t removed = current.size() - prefix - suffix;
    const std::u16string inserted(text.substr(prefix, text.size() - prefix - suffix));
    if (removed == 0 && inserted.empty()) {
        return;
    }
    if (inserted.find(u'\0') != std::u16string::npos) {
        throw std::runtime_error("a text box cannot hold the character U+0000");
    }

    // Emptying the undo buffer first leaves the replacement below as the only step Ctrl+Z can take
    // back.
    SendMessageW(m_control, EM_EMPTYUNDOBUFFER, 0, 0);
    select(m_control, prefix, prefix + removed);
    replaceSelection(m_control, inserted, true);

    const std::size_t now = length(m_control);
    if (now != text.size()) {
        // The control took only part of it (out of memory, or a text limit):
        // put back what was there.
        const std::size_t kept = current.size() - removed;
        // Whatever the partial insertion added sits right after the prefix, so selecting that many
        // units there and putting back the removed middle restores the old text. With 10 units, 4
        // removed and 8 now, kept is 6 and taken is 2.
        const std::size_t taken = now > kept ? now - kept : 0;
        select(m_control, prefix, prefix + taken);
        // Passed as not undoable; the buffer is emptied next anyway.
        replaceSelection(m_control, current.substr(prefix, removed), false);
        SendMessageW(m_control, EM_EMPTYUNDOBUFFER, 0, 0);
        throw std::runtime_error("the text box could not take all of the text");
    }
}

} // namespace ruvodavedor
