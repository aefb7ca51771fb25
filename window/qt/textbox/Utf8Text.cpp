#include "Utf8Text.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace ruvodavedor {
namespace {

// Text from a spreadsheet is mostly ASCII, so each loop below first takes
// eight units at a time while they are all ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080U;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

// Reads the character at text[at], a lone surrogate as U+FFFD; sets length
// to the units it takes.
char32_t characterAt(std::u16string_view text, std::size_t at, std::size_t& length) {
    const char16_t unit = text[at];
    length = 1;
    if (isHighSurrogate(unit) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
        length = 2;
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
               (static_cast<char32_t>(text[at + 1]) - 0xDC00);
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
        return kReplacementCharacter;
    }
    return unit;
}

// Writes the UTF-8 form of a character; returns its length.
std::size_t encode(char32_t character, char* out) {
    if (character < 0x80) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = static_cast<char>(0xC0 | (character >> 6));
        out[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (character >> 12));
        out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (character & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (character >> 18));
    out[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (character & 0x3F));
    return 4;
}

bool asciiUnits(const char16_t* units) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, units, 8);
    std::memcpy(&second, units + 4, 8);
    return ((first | second) & 0xFF80FF80FF80FF80U) == 0;
}

bool asciiBytes(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    return (word & kHighBits) == 0;
}

} // namespace

namespace {

// Whether text holds any surrogate at all; looked at in blocks, without a
// branch per unit, so that text without one costs little more than a read.
bool hasSurrogates(std::u16string_view text) {
    constexpr std::size_t kBlock = 64;
    std::size_t at = 0;
    for (; at + kBlock <= text.size(); at += kBlock) {
        bool any = false;
        for (std::size_t k = 0; k < kBlock; ++k) {
            any |= (text[at + k] & 0xF800) == 0xD800;
        }
        if (any) {
            return true;
        }
    }
    for (; at < text.size(); ++at) {
        if ((text[at] & 0xF800) == 0xD800) {
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray toUtf8(std::u16string_view text) {
    // Qt's encoder is the faster, but writes '?' for a lone surrogate.
    if (!hasSurrogates(text)) {
        return QStringView(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    }
    // At most three bytes a unit: a surrogate pair's two units take four.
    QByteArray bytes(static_cast<qsizetype>(text.size() * 3), Qt::Uninitialized);
    char* const out = bytes.data();
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at + 8 <= text.size() && asciiUnits(text.data() + at)) {
            for (std::size_t k = 0; k < 8; ++k) {
                out[written + k] = static_cast<char>(text[at + k]);
            }
            at += 8;
            written += 8;
        }
        if (at == text.size()) {
            break;
        }
        std::size_t length = 0;
        written += encode(characterAt(text, at, length), out + written);
        at += length;
    }
    bytes.truncate(static_cast<qsizetype>(written));
    return bytes;
}

namespace {

// Decodes into out, which has room for bytes.size() units; returns the units
// written.
std::size_t decodeInto(QChar* out, std::string_view bytes) {
    // Qt's own decoder, told to keep a byte order mark at the start: its
    // default takes one there for a header and drops it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(out, QByteArrayView(bytes.data(), bytes.size()));
    return static_cast<std::size_t>(end - out);
}

} // namespace

std::u16string toUtf16(std::string_view bytes) {
    // Decoded a piece at a time into a small buffer and appended: sizing the
    // string up front would first fill all of it with zeros, and for a whole
    // sheet that pass costs as much as the decoding.
    constexpr std::size_t kPiece = 8192;
    std::array<char16_t, kPiece> piece{};
    std::u16string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = std::min(at + kPiece, bytes.size());
        // Pieces end between characters, so each decodes on its own.
        const std::size_t between = characterStart(bytes, end);
        if (between > at) {
            end = between;
        }
        const std::size_t units =
            decodeInto(reinterpret_cast<QChar*>(piece.data()), bytes.substr(at, end - at));
        text.append(piece.data(), units);
        at = end;
    }
    return text;
}

QString toQString(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(decodeInto(text.data(), bytes)));
    return text;
}

namespace {

constexpr bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

// A character outside the Basic Multilingual Plane, four bytes, is two
// UTF-16 units and so two '?'; every other character is one byte.
std::size_t latin1Size(std::string_view bytes) noexcept {
    std::size_t size = 0;
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        size += isContinuation(unit) ? 0 : unit >= 0xF0 ? 2 : 1;
    }
    return size;
}

std::size_t toLatin1(std::string_view bytes, char* out) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            out[written++] = static_cast<char>(lead);
        } else if ((lead == 0xC2 || lead == 0xC3) && at + 1 < bytes.size()) {
            out[written++] = static_cast<char>(((lead & 0x03) << 6) | (data[++at] & 0x3F));
        } else if (!isContinuation(lead)) {
            out[written++] = '?';
            if (lead >= 0xF0) {
                out[written++] = '?';
            }
        }
    }
    return written;
}

bool isUtf8(std::string_view bytes) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        while (at + 8 <= size && asciiBytes(bytes.data() + at)) {
            at += 8;
        }
        if (at == size) {
            break;
        }
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        char32_t least = 0;
        char32_t character = 0;
        if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            least = 0x80;
            character = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            least = 0x800;
            character = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            least = 0x10000;
            character = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > size) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[at + k] & 0xC0) != 0x80) {
                return false;
            }
            character = (character << 6) | (data[at + k] & 0x3F);
        }
        if (character < least || character > 0x10FFFF ||
            (character >= 0xD800 && character < 0xE000)) {
            return false;
        }
        at += length;
    }
    return true;
}

std::size_t commonPrefix(std::string_view one, std::string_view other) noexcept {
    const std::size_t size = std::min(one.size(), other.size());
    // memcmp takes a block at a time far faster than a loop takes a byte.
    constexpr std::size_t kBlock = 4096;
    std::size_t same = 0;
    while (same + kBlock <= size &&
           std::memcmp(one.data() + same, other.data() + same, kBlock) == 0) {
        same += kBlock;
    }
    while (same < size && one[same] == other[same]) {
        ++same;
    }
    return std::min(characterStart(one, same), characterStart(other, same));
}

namespace {

bool isTrailByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

// A character takes at most four bytes, so at most three trail its start.
std::size_t characterStart(std::string_view bytes, std::size_t at) noexcept {
    for (int step = 0; step < 3 && at > 0 && at < bytes.size() && isTrailByte(bytes[at]); ++step) {
        --at;
    }
    return at;
}

std::size_t characterEnd(std::string_view bytes, std::size_t at) noexcept {
    for (int step = 0; step < 3 && at < bytes.size() && isTrailByte(bytes[at]); ++step) {
        ++at;
    }
    return at;
}

std::size_t nonCharacterLength(std::string_view bytes, std::size_t at) noexcept {
    const std::size_t end = characterEnd(bytes, at + 1);
    if (at >= bytes.size() || end - at < 3) {
        return 0;
    }
    char32_t character = static_cast<unsigned char>(bytes[at]) & (end - at == 3 ? 0x0F : 0x07);
    for (std::size_t k = at + 1; k < end; ++k) {
        character = (character << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    }
    const bool non = (character >= 0xFDD0 && character <= 0xFDEF) || (character & 0xFFFE) == 0xFFFE;
    return non ? end - at : 0;
}

} // namespace ruvodavedor
