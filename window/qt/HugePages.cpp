// Large blocks from operator new are mapped by the program itself, on
// transparent huge pages where the kernel offers them on request (Debian's
// default, "madvise"), and large blocks freed are kept for the next ones.
//
// A whole sheet of rows passes through several buffers of tens of megabytes:
// the text of each box, the merged text, the box's document and its undo
// history. Touching a fresh page costs a page fault and the kernel's clearing
// of the page, and on some machines (virtual ones above all) that takes
// longer than the work done on the page: a 2 MiB page takes one fault where
// small pages take 512, and a page used before takes none. malloc hands
// blocks this large back to the system as soon as they are freed, so the
// next merge would fault all over again.
//
// Texts grow from one merge to the next, so the next request is often a
// little larger than any block kept. Then the largest smaller block is
// remapped to the new size: its pages move with it, uncopied, and only the
// part added is fresh. Blocks start on a huge page boundary, so that the
// pages move whole.
//
// Linked into the program only: the tests bring replacements of their own.
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks come from malloc's own heap, where huge pages would be
// shared with other blocks and buy little.
constexpr std::size_t kLargeBlock = 2 * kHugePage;
// From this size on malloc maps each block apart (its largest threshold on
// 64-bit systems), and so does this file.
constexpr std::size_t kMapped = std::size_t{32} << 20;

// Rounds a size, or an address, up to whole huge pages.
std::uintptr_t wholeHugePages(std::uintptr_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// A mapping of `length` bytes that starts on a huge page boundary; nullptr
// where there is no room for one.
void* mapAligned(std::size_t length, int protection, int flags) {
    void* area =
        mmap(nullptr, length + kHugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (area == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = wholeHugePages(start);
    if (aligned > start) {
        munmap(area, aligned - start);
    }
    const std::uintptr_t end = start + length + kHugePage;
    if (end > aligned + length) {
        munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    return reinterpret_cast<void*>(aligned);
}

void* mapFresh(std::size_t length) {
    // Committed as malloc's blocks are, so that a shortage shows here as
    // bad_alloc rather than later as a fault.
    void* block = mapAligned(length, PROT_READ | PROT_WRITE, 0);
    if (block != nullptr) {
        // Advice only: without huge pages the block works the same.
        madvise(block, length, MADV_HUGEPAGE);
    }
    return block;
}

// Moves a block's pages to a larger place of its own; nullptr where that
// cannot be done, and the block is then as it was.
void* grow(void* block, std::size_t length, std::size_t newLength) {
    // Address space only, which the move takes over.
    void* target = mapAligned(newLength, PROT_NONE, MAP_NORESERVE);
    if (target == nullptr) {
        return nullptr;
    }
    void* moved = mremap(block, length, newLength, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        munmap(target, newLength);
        return nullptr;
    }
    madvise(moved, newLength, MADV_HUGEPAGE);
    return moved;
}

struct Block {
    void* memory = nullptr;
    std::size_t length = 0;
};

// The blocks this file mapped: those in use, and those freed and kept. A
// freed block serves a request of at least half its size, so little of it
// lies idle; the oldest goes back to the system when a new one needs its
// place. A merge frees its own large blocks as it ends, so what is kept is at
// most what the last merge used.
class MappedBlocks {
public:
    // A block of `length` bytes (whole huge pages), or nullptr where there is
    // no room to note one more and malloc is to serve.
    void* take(std::size_t length) {
        const std::lock_guard lock(m_mutex);
        Slot* free = findFree();
        if (free == nullptr) {
            return nullptr;
        }
        Kept* best = nullptr;
        for (Kept& kept : m_kept) {
            if (kept.block.memory != nullptr && kept.block.length >= length &&
                kept.block.length / 2 <= length &&
                (best == nullptr || kept.block.length < best->block.length)) {
                best = &kept;
            }
        }
        Block block;
        if (best != nullptr) {
            block = std::exchange(best->block, {});
        } else {
            for (Kept& kept : m_kept) {
                if (kept.block.memory != nullptr && kept.block.length < length &&
                    (best == nullptr || kept.block.length > best->block.length)) {
                    best = &kept;
                }
            }
            if (best != nullptr) {
                if (void* grown = grow(best->block.memory, best->block.length, length)) {
                    best->block = {};
                    block = {grown, length};
                }
            }
            if (block.memory == nullptr) {
                void* memory = mapFresh(length);
                if (memory == nullptr) {
                    throw std::bad_alloc();
                }
                block = {memory, length};
            }
        }
        *free = {block, true};
        return block.memory;
    }

    // Whether the block is one of this file's; if so, it is kept for the
    // next request, or the one kept longest goes back to the system in its
    // place.
    bool release(void* memory) noexcept {
        Block released;
        {
            const std::lock_guard lock(m_mutex);
            Slot* slot = nullptr;
            for (Slot& candidate : m_inUse) {
                if (candidate.used && candidate.block.memory == memory) {
                    slot = &candidate;
                    break;
                }
            }
            if (slot == nullptr) {
                return false;
            }
            slot->used = false;
            Kept* place = &m_kept[0];
            for (Kept& kept : m_kept) {
                if (kept.block.memory == nullptr) {
                    place = &kept;
                    break;
                }
                if (kept.age < place->age) {
                    place = &kept;
                }
            }
            released = place->block;
            *place = {slot->block, ++m_age};
        }
        if (released.memory != nullptr) {
            munmap(released.memory, released.length);
        }
        return true;
    }

private:
    struct Slot {
        Block block;
        bool used = false;
    };
    struct Kept {
        Block block;
        std::uint64_t age = 0;
    };

    Slot* findFree() {
        for (Slot& slot : m_inUse) {
            if (!slot.used) {
                return &slot;
            }
        }
        return nullptr;
    }

    std::mutex m_mutex;
    std::array<Slot, 64> m_inUse{};
    std::array<Kept, 4> m_kept{};
    std::uint64_t m_age = 0;
};

MappedBlocks& mappedBlocks() {
    // Never destroyed: blocks are freed until the very end of the program.
    static auto* blocks = new (std::malloc(sizeof(MappedBlocks))) MappedBlocks;
    return *blocks;
}

void* allocate(std::size_t bytes) {
    if (bytes >= kMapped) {
        if (void* block = mappedBlocks().take(wholeHugePages(bytes))) {
            return block;
        }
    }
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    if (bytes >= kLargeBlock) {
        // Only whole huge pages inside the block: its first and last bytes may
        // share a page with malloc's bookkeeping.
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        const std::uintptr_t first = wholeHugePages(address);
        const std::uintptr_t last = (address + bytes) & ~(kHugePage - 1);
        if (last > first) {
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
    }
    return memory;
}

void release(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    // Mapped blocks start on a huge page boundary; malloc's rarely do.
    if ((reinterpret_cast<std::uintptr_t>(memory) & (kHugePage - 1)) == 0 &&
        mappedBlocks().release(memory)) {
        return;
    }
    std::free(memory);
}

} // namespace

void* operator new(std::size_t bytes) {
    return allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return allocate(bytes);
}
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    release(memory);
}
