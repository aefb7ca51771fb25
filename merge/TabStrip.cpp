#include "TabStrip.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RUVODAVEDOR_HAVE_X86_STRIP 1
#endif

namespace ruvodavedor {
namespace {

// The compiler cannot vectorise a compaction, so this at least avoids a branch
// per unit: every unit is written, and the write position only moves past the
// ones that are kept.
template <TextUnit Unit>
std::size_t stripPortable(const Unit* in, std::size_t size, Unit* out) noexcept {
    std::size_t written = 0;
    for (std::size_t read = 0; read < size; ++read) {
        out[written] = in[read];
        written += in[read] != kTab<Unit> ? 1 : 0;
    }
    return written;
}

template <TextUnit Unit>
std::size_t copyWithoutTabsPortable(std::basic_string_view<Unit> source, Unit* out) noexcept {
    return stripPortable(source.data(), source.size(), out);
}

#ifdef RUVODAVEDOR_HAVE_X86_STRIP

constexpr std::size_t kLanes = 8;

// For each pattern of tabs among eight lanes, the byte shuffle that moves the
// kept lanes to the front in order, for lanes of two bytes and of one, and how
// many lanes are kept. Bytes past the kept lanes select zero.
struct CompactTable {
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> words{};
    alignas(8) std::array<std::array<std::uint8_t, 8>, 256> bytes{};
    std::array<std::uint8_t, 256> kept{};
};

constexpr CompactTable makeCompactTable() {
    CompactTable table;
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned to = 0;
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            if ((mask & (1U << lane)) == 0) {
                table.words[mask][2 * to] = static_cast<std::uint8_t>(2 * lane);
                table.words[mask][2 * to + 1] = static_cast<std::uint8_t>(2 * lane + 1);
                table.bytes[mask][to] = static_cast<std::uint8_t>(lane);
                ++to;
            }
        }
        for (unsigned byte = 2 * to; byte < 16; ++byte) {
            table.words[mask][byte] = 0x80;
        }
        for (unsigned byte = to; byte < 8; ++byte) {
            table.bytes[mask][byte] = 0x80;
        }
        table.kept[mask] = static_cast<std::uint8_t>(to);
    }
    return table;
}

constexpr CompactTable kCompactTable = makeCompactTable();

// The block strippers below each take one register's worth of units at `in`,
// write the kept ones to `out` and return how many they kept. Every store
// lands at `out` or after what has been kept so far, and none reaches past
// `out` plus the block's length, so the output never runs ahead of the input.

// The shuffle for eight byte lanes with the given tabs, as the low half of a
// register, for lanes that start at `first`.
__attribute__((target("ssse3"))) inline __m128i byteControl(unsigned tabs, char first) noexcept {
    return _mm_add_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactTable.bytes[tabs].data())),
        _mm_set1_epi8(first));
}

// Stores the two halves of a register, each with its kept bytes at its front.
__attribute__((target("ssse3"))) inline std::size_t storeHalves(__m128i packed, unsigned tabs,
                                                                char* out) noexcept {
    const std::size_t lowKept = kCompactTable.kept[tabs & 0xFF];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + lowKept), _mm_srli_si128(packed, 8));
    return lowKept + kCompactTable.kept[tabs >> 8];
}

struct Ssse3 {
    static constexpr std::size_t kBlock = 16;

    // Copies whole cache lines from `from` to `to`, both line-aligned, with
    // stores that bypass the caches.
    static void streamLines(const char* from, char* to, std::size_t bytes) noexcept {
        for (std::size_t at = 0; at < bytes; at += 16) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(from + at)));
        }
    }

    __attribute__((target("ssse3"))) static std::size_t block(const char* in, char* out) noexcept {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const auto tabs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(units, _mm_set1_epi8(kTab<char>))));
        const __m128i control =
            _mm_unpacklo_epi64(byteControl(tabs & 0xFF, 0), byteControl(tabs >> 8, kLanes));
        return storeHalves(_mm_shuffle_epi8(units, control), tabs, out);
    }

    __attribute__((target("ssse3"))) static std::size_t block(const char16_t* in,
                                                              char16_t* out) noexcept {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i isTab =
            _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(kTab<char16_t>)));
        const auto tabs =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isTab, _mm_setzero_si128())));
        const __m128i control =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactTable.words[tabs].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(units, control));
        return kCompactTable.kept[tabs];
    }

    template <TextUnit Unit>
    __attribute__((target("ssse3"))) static std::size_t strip(const Unit* in, std::size_t size,
                                                              Unit* out) noexcept {
        constexpr std::size_t kUnits = kBlock / sizeof(Unit);
        std::size_t read = 0;
        std::size_t written = 0;
        for (; read + kUnits <= size; read += kUnits) {
            written += block(in + read, out + written);
        }
        return written + stripPortable(in + read, size - read, out + written);
    }
};

// Twice the units a step; AVX2 shuffles within each 16-byte half of its
// registers, so each half is compacted as above.
struct Avx2 {
    static constexpr std::size_t kBlock = 32;

    static void streamLines(const char* from, char* to, std::size_t bytes) noexcept {
        Ssse3::streamLines(from, to, bytes);
    }

    __attribute__((target("avx2"))) static std::size_t block(const char* in, char* out) noexcept {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const auto tabs = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(units, _mm256_set1_epi8(kTab<char>))));
        const __m128i lowControl =
            _mm_unpacklo_epi64(byteControl(tabs & 0xFF, 0), byteControl((tabs >> 8) & 0xFF, 8));
        const __m128i highControl =
            _mm_unpacklo_epi64(byteControl((tabs >> 16) & 0xFF, 0), byteControl(tabs >> 24, 8));
        const __m256i packed =
            _mm256_shuffle_epi8(units, _mm256_set_m128i(highControl, lowControl));
        const std::size_t low = storeHalves(_mm256_castsi256_si128(packed), tabs & 0xFFFF, out);
        return low + storeHalves(_mm256_extracti128_si256(packed, 1), tabs >> 16, out + low);
    }

    __attribute__((target("avx2"))) static std::size_t block(const char16_t* in,
                                                             char16_t* out) noexcept {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i isTab =
            _mm256_cmpeq_epi16(units, _mm256_set1_epi16(static_cast<short>(kTab<char16_t>)));
        // One bit a lane, the low eight lanes first: packing works within halves.
        const auto tabs = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_packs_epi16(isTab, _mm256_setzero_si256())));
        const unsigned low = tabs & 0xFF;
        const unsigned high = (tabs >> 16) & 0xFF;
        const __m256i control = _mm256_set_m128i(
            _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactTable.words[high].data())),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kCompactTable.words[low].data())));
        const __m256i packed = _mm256_shuffle_epi8(units, control);
        const std::size_t lowKept = kCompactTable.kept[low];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + lowKept),
                         _mm256_extracti128_si256(packed, 1));
        return lowKept + kCompactTable.kept[high];
    }

    template <TextUnit Unit>
    __attribute__((target("avx2"))) static std::size_t strip(const Unit* in, std::size_t size,
                                                             Unit* out) noexcept {
        constexpr std::size_t kUnits = kBlock / sizeof(Unit);
        std::size_t read = 0;
        std::size_t written = 0;
        for (; read + kUnits <= size; read += kUnits) {
            written += block(in + read, out + written);
        }
        return written + Ssse3::strip(in + read, size - read, out + written);
    }
};

// Where the processor has it (Ice Lake and Zen 4 on), AVX-512 gathers the kept
// units of a whole register in one instruction, which keeps up with a memcpy:
// the shuffles above take several instructions for every eight units.
struct Avx512 {
    static constexpr std::size_t kBlock = 64;

    // A store a line: about 7 % quicker than four of 16 bytes when stripping
    // past the caches.
    __attribute__((target("avx512f"))) static void streamLines(const char* from, char* to,
                                                               std::size_t bytes) noexcept {
        for (std::size_t at = 0; at < bytes; at += 64) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(to + at), _mm512_load_si512(from + at));
        }
    }

    __attribute__((target("avx512f,avx512bw,avx512vbmi2"))) static std::size_t
    block(const char* in, char* out) noexcept {
        const __m512i units = _mm512_loadu_si512(in);
        const __mmask64 kept = _mm512_cmpneq_epi8_mask(units, _mm512_set1_epi8(kTab<char>));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, units));
        return static_cast<std::size_t>(__builtin_popcountll(kept));
    }

    __attribute__((target("avx512f,avx512bw,avx512vbmi2"))) static std::size_t
    block(const char16_t* in, char16_t* out) noexcept {
        const __m512i units = _mm512_loadu_si512(in);
        const __mmask32 kept =
            _mm512_cmpneq_epi16_mask(units, _mm512_set1_epi16(static_cast<short>(kTab<char16_t>)));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(kept, units));
        return static_cast<std::size_t>(__builtin_popcount(kept));
    }

    template <TextUnit Unit>
    __attribute__((target("avx512f,avx512bw,avx512vbmi2"))) static std::size_t
    strip(const Unit* in, std::size_t size, Unit* out) noexcept {
        constexpr std::size_t kUnits = kBlock / sizeof(Unit);
        std::size_t read = 0;
        std::size_t written = 0;
        for (; read + kUnits <= size; read += kUnits) {
            written += block(in + read, out + written);
        }
        return written + Avx2::strip(in + read, size - read, out + written);
    }
};

// Outputs from this size on are written past the caches: they would not stay
// in them, and a line stored straight to memory need not be read first.
constexpr std::size_t kStreamingFrom = std::size_t{32} << 20;
constexpr std::size_t kLine = 64;
constexpr std::size_t kPage = 4096;

// Strips into a small buffer that stays in the first-level cache, then moves
// whole cache lines of it to `out` with stores that bypass the caches; those
// take line-aligned destinations.
template <class Kernel, TextUnit Unit>
std::size_t stripStreaming(const Unit* in, std::size_t size, Unit* out) noexcept {
    constexpr std::size_t kLineUnits = kLine / sizeof(Unit);
    constexpr std::size_t kChunk = kPage / sizeof(Unit);
    std::size_t read = 0;
    std::size_t written = 0;
    // Up to the first line boundary of the output, one unit at a time.
    while (read < size && reinterpret_cast<std::uintptr_t>(out + written) % kLine != 0) {
        out[written] = in[read];
        written += in[read] != kTab<Unit> ? 1 : 0;
        ++read;
    }
    // A load looks to the processor as if it might read what an earlier store
    // wrote when the two addresses share their low twelve bits, and then waits
    // for that store. Where the buffer sat on the stack, relative to the
    // input, decided whether nearly every load of a chunk did so, which halved
    // the speed in some runs and not in others; half a page away from where
    // the input is read, the two never meet. Placed by hand, which also aligns
    // it: not every compiler for Windows aligns the stack past 16 bytes.
    std::array<Unit, (kPage + kChunk * sizeof(Unit) + 2 * kLine) / sizeof(Unit)> buffer;
    const auto readAt = reinterpret_cast<std::uintptr_t>(in + read);
    const std::uintptr_t stageAt = (readAt + kPage / 2) % kPage / kLine * kLine;
    const auto bufferAt = reinterpret_cast<std::uintptr_t>(buffer.data());
    Unit* const stage = buffer.data() + (stageAt + kPage - bufferAt % kPage) % kPage / sizeof(Unit);
    std::size_t staged = 0;
    while (read < size) {
        const std::size_t chunk = std::min(kChunk, size - read);
        staged += Kernel::strip(in + read, chunk, stage + staged);
        read += chunk;
        const std::size_t lines = staged - staged % kLineUnits;
        Kernel::streamLines(reinterpret_cast<const char*>(stage),
                            reinterpret_cast<char*>(out + written), lines * sizeof(Unit));
        written += lines;
        staged -= lines;
        std::memmove(stage, stage + lines, staged * sizeof(Unit));
    }
    std::memcpy(out + written, stage, staged * sizeof(Unit));
    // Streamed stores are ordered with later ones only by a fence.
    _mm_sfence();
    return written + staged;
}

template <class Kernel, TextUnit Unit>
std::size_t copyWithoutTabsCached(std::basic_string_view<Unit> source, Unit* out) noexcept {
    return Kernel::strip(source.data(), source.size(), out);
}

template <class Kernel, TextUnit Unit>
std::size_t copyWithoutTabsStreaming(std::basic_string_view<Unit> source, Unit* out) noexcept {
    return stripStreaming<Kernel>(source.data(), source.size(), out);
}

template <class Kernel, TextUnit Unit>
std::size_t copyWithoutTabsWith(std::basic_string_view<Unit> source, Unit* out) noexcept {
    return source.size() * sizeof(Unit) >= kStreamingFrom
               ? copyWithoutTabsStreaming<Kernel>(source, out)
               : copyWithoutTabsCached<Kernel>(source, out);
}

// Calls visit with each kernel this processor can run, the fastest first.
template <class Visit> void forEachKernel(Visit visit) {
    if (__builtin_cpu_supports("avx512vbmi2") != 0 && __builtin_cpu_supports("avx512bw") != 0) {
        visit(std::type_identity<Avx512>());
    }
    if (__builtin_cpu_supports("avx2") != 0) {
        visit(std::type_identity<Avx2>());
    }
    if (__builtin_cpu_supports("ssse3") != 0) {
        visit(std::type_identity<Ssse3>());
    }
}

template <TextUnit Unit> TabStripper<Unit> fastestStripper() noexcept {
    TabStripper<Unit> fastest = nullptr;
    forEachKernel([&fastest]<class Kernel>(std::type_identity<Kernel>) {
        if (fastest == nullptr) {
            fastest = &copyWithoutTabsWith<Kernel, Unit>;
        }
    });
    return fastest != nullptr ? fastest : &copyWithoutTabsPortable<Unit>;
}

template <TextUnit Unit> void addKernelStrippers(std::vector<TabStripper<Unit>>& strippers) {
    forEachKernel([&strippers]<class Kernel>(std::type_identity<Kernel>) {
        strippers.push_back(&copyWithoutTabsCached<Kernel, Unit>);
        strippers.push_back(&copyWithoutTabsStreaming<Kernel, Unit>);
    });
}

#else

template <TextUnit Unit> TabStripper<Unit> fastestStripper() noexcept {
    return &copyWithoutTabsPortable<Unit>;
}

template <TextUnit Unit> void addKernelStrippers(std::vector<TabStripper<Unit>>&) {}

#endif

} // namespace

template <TextUnit Unit>
std::size_t copyWithoutTabs(std::type_identity_t<std::basic_string_view<Unit>> source,
                            Unit* out) noexcept {
    static const TabStripper<Unit> fastest = fastestStripper<Unit>();
    return fastest(source, out);
}

template <TextUnit Unit> std::vector<TabStripper<Unit>> tabStrippersForThisProcessor() {
    std::vector<TabStripper<Unit>> strippers;
    addKernelStrippers(strippers);
    strippers.push_back(&copyWithoutTabsPortable<Unit>);
    return strippers;
}

template std::size_t copyWithoutTabs<char>(std::string_view, char*) noexcept;
template std::size_t copyWithoutTabs<char16_t>(std::u16string_view, char16_t*) noexcept;
template std::vector<TabStripper<char>> tabStrippersForThisProcessor();
template std::vector<TabStripper<char16_t>> tabStrippersForThisProcessor();

} // namespace ruvodavedor
