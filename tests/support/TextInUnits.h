#pragma once

#include "TextUnit.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace ruvodavedor::test {

// Text written once as UTF-16 in the units a box keeps. In UTF-8, a lone
// surrogate takes the three bytes its code point would: not well-formed, but
// what a merge walking bytes must pass through untouched like any other.
template <TextUnit Unit> std::basic_string<Unit> inUnits(std::u16string_view text) {
    if constexpr (std::is_same_v<Unit, char16_t>) {
        return std::u16string(text);
    } else {
        std::string bytes;
        for (std::size_t at = 0; at < text.size(); ++at) {
            char32_t code = text[at];
            if (code >= 0xD800 && code < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
                text[at + 1] < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (text[++at] - 0xDC00);
            }
            const auto put = [&bytes](char32_t value) {
                bytes += static_cast<char>(value);
            };
            if (code < 0x80) {
                put(code);
            } else if (code < 0x800) {
                put(0xC0 | (code >> 6));
                put(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                put(0xE0 | (code >> 12));
                put(0x80 | ((code >> 6) & 0x3F));
                put(0x80 | (code & 0x3F));
            } else {
                put(0xF0 | (code >> 18));
                put(0x80 | ((code >> 12) & 0x3F));
                put(0x80 | ((code >> 6) & 0x3F));
                put(0x80 | (code & 0x3F));
            }
        }
        return bytes;
    }
}

} // namespace ruvodavedor::test
