#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace ruvodavedor {

// The text box keeps its text as UTF-8; the merge and Qt speak UTF-16. These
// move text between the two without losing a character. UTF-8 has no form for
// a lone surrogate, so one becomes U+FFFD; everything else, a leading U+FEFF
// included, comes through as it was.

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// The UTF-8 form of text.
QByteArray toUtf8(std::u16string_view text);

// The UTF-16 form of UTF-8 bytes; a malformed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view bytes);
QString toQString(std::string_view bytes);

// Whether bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes) noexcept;

// The Latin-1 form of well-formed UTF-8, for readers that ask for nothing
// else: each UTF-16 unit outside Latin-1 becomes '?', as the toolkit's own
// conversion has it. toLatin1 writes latin1Size(bytes) bytes, never more
// than bytes.size(), and returns that count.
std::size_t latin1Size(std::string_view bytes) noexcept;
std::size_t toLatin1(std::string_view bytes, char* out) noexcept;

// How many bytes two UTF-8 texts have in common from the start, up to the
// start of the character where they first differ.
std::size_t commonPrefix(std::string_view one, std::string_view other) noexcept;

// Where the character around byte `at` of well-formed UTF-8 starts and ends;
// both are `at` itself where a character starts there.
std::size_t characterStart(std::string_view bytes, std::size_t at) noexcept;
std::size_t characterEnd(std::string_view bytes, std::size_t at) noexcept;

// The length in bytes of the character starting at `at` if it is one of
// Unicode's noncharacters (U+FDD0 to U+FDEF and the last two of every plane),
// else 0.
std::size_t nonCharacterLength(std::string_view bytes, std::size_t at) noexcept;

// Turns CR LF and lone CR into LF in place, in UTF-8 bytes or UTF-16 units
// alike; returns the new size.
template <typename Unit> std::size_t toUnixLineBreaks(Unit* text, std::size_t size) noexcept {
    Unit* read = std::find(text, text + size, Unit('\r'));
    Unit* const end = text + size;
    Unit* write = read;
    while (read != end) {
        if (*read == Unit('\r')) {
            *write++ = Unit('\n');
            ++read;
            if (read != end && *read == Unit('\n')) {
                ++read;
            }
        } else {
            *write++ = *read++;
        }
    }
    return static_cast<std::size_t>(write - text);
}

} // namespace ruvodavedor
