#include "TabStrip.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RUVODAVEDOR_HAVE_SSSE3_STRIP 1
#endif

namespace ruvodavedor {

// The compiler cannot vectorise a compaction, so this at least avoids a branch
// per unit: every unit is written, and the write position only moves past the
// ones that are kept.
std::size_t copyWithoutTabsPortable(std::u16string_view source, char16_t* out) noexcept {
    std::size_t written = 0;
    for (const char16_t unit : source) {
        out[written] = unit;
        written += unit != kTab ? 1 : 0;
    }
    return written;
}

namespace {

#ifdef RUVODAVEDOR_HAVE_SSSE3_STRIP

constexpr std::size_t kLanes = 8;

// For each pattern of tabs among eight 16-bit lanes, the byte shuffle that
// moves the kept lanes to the front in order, and how many lanes are kept.
struct CompactTable {
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle{};
    std::array<std::uint8_t, 256> kept{};
};

constexpr CompactTable makeCompactTable() {
    CompactTable table;
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned to = 0;
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            if ((mask & (1U << lane)) == 0) {
                table.shuffle[mask][2 * to] = static_cast<std::uint8_t>(2 * lane);
                table.shuffle[mask][2 * to + 1] = static_cast<std::uint8_t>(2 * lane + 1);
                ++to;
            }
        }
        for (unsigned byte = 2 * to; byte < 16; ++byte) {
            table.shuffle[mask][byte] = 0x80; // zero fill, overwritten by the next store
        }
        table.kept[mask] = static_cast<std::uint8_t>(to);
    }
    return table;
}

constexpr CompactTable kCompactTable = makeCompactTable();

__attribute__((target("ssse3"))) std::size_t copyWithoutTabsSsse3(std::u16string_view source,
                                                                  char16_t* out) noexcept {
    const char16_t* in = source.data();
    const std::size_t size = source.size();
    const __m128i tabs = _mm_set1_epi16(static_cast<short>(kTab));
    std::size_t read = 0;
    std::size_t written = 0;
    // Each store writes a full 16 bytes at the write position, which never
    // runs ahead of the read position, so it stays inside out[0, size).
    for (; read + kLanes <= size; read += kLanes) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + read));
        const __m128i isTab = _mm_cmpeq_epi16(units, tabs);
        const auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isTab, _mm_setzero_si128())));
        const __m128i control =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactTable.shuffle[mask].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                         _mm_shuffle_epi8(units, control));
        written += kCompactTable.kept[mask];
    }
    return written + copyWithoutTabsPortable(source.substr(read), out + written);
}

bool cpuHasSsse3() noexcept {
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

#endif

} // namespace

std::size_t copyWithoutTabs(std::u16string_view source, char16_t* out) noexcept {
#ifdef RUVODAVEDOR_HAVE_SSSE3_STRIP
    if (cpuHasSsse3()) {
        return copyWithoutTabsSsse3(source, out);
    }
#endif
    return copyWithoutTabsPortable(source, out);
}

} // namespace ruvodavedor
