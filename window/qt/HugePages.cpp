// Large blocks from operator new are backed by transparent huge pages where
// the kernel offers them on request (Debian's default, "madvise"), and large
// blocks freed are kept for the next ones.
//
// A whole sheet of rows passes through several buffers of tens of megabytes:
// the text of each box, the merged text, the box's document and its undo
// history. Touching a fresh page costs a page fault, and on some machines
// (virtual ones above all) faults take longer than the work done on the page:
// a 2 MiB page takes one fault where small pages take 512, and a block used
// before takes none. malloc hands blocks this large back to the system as
// soon as they are freed, so the next merge would fault all over again.
//
// Linked into the program only: the tests bring replacements of their own.
#include <malloc.h>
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
// malloc keeps freed blocks in its heap for the next ones, but maps blocks
// from this size on (its largest threshold on 64-bit systems) apart and
// unmaps them as soon as they are freed.
constexpr std::size_t kUnmappedWhenFreed = std::size_t{32} << 20;

// Blocks that malloc would unmap, freed and not yet handed out again. A block serves a request
// of at least half its size, so little of it lies idle; the oldest goes back
// to the system when a new one needs its place. A merge frees its own large
// blocks as it ends, so what is kept is at most what the last merge used.
class FreedBlocks {
public:
    void* take(std::size_t bytes) noexcept {
        const std::lock_guard lock(m_mutex);
        Block* best = nullptr;
        for (Block& block : m_blocks) {
            if (block.memory != nullptr && block.size >= bytes && block.size / 2 <= bytes &&
                (best == nullptr || block.size < best->size)) {
                best = &block;
            }
        }
        if (best == nullptr) {
            return nullptr;
        }
        return std::exchange(best->memory, nullptr);
    }

    // Keeps the block, or gives back the one kept longest in its place.
    void keep(void* memory, std::size_t size) noexcept {
        void* released = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            Block* slot = &m_blocks[0];
            for (Block& block : m_blocks) {
                if (block.memory == nullptr) {
                    slot = &block;
                    break;
                }
                if (block.age < slot->age) {
                    slot = &block;
                }
            }
            released = slot->memory;
            *slot = {memory, size, ++m_age};
        }
        std::free(released);
    }

private:
    struct Block {
        void* memory = nullptr;
        std::size_t size = 0;
        std::uint64_t age = 0;
    };
    std::mutex m_mutex;
    std::array<Block, 4> m_blocks{};
    std::uint64_t m_age = 0;
};

FreedBlocks& freedBlocks() {
    // Never destroyed: blocks are freed until the very end of the program.
    static auto* blocks = new (std::malloc(sizeof(FreedBlocks))) FreedBlocks;
    return *blocks;
}

void* allocate(std::size_t bytes) {
    if (bytes >= kUnmappedWhenFreed) {
        if (void* kept = freedBlocks().take(bytes)) {
            return kept;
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
        const std::uintptr_t first = (address + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (address + bytes) & ~(kHugePage - 1);
        if (last > first) {
            // Advice only: without huge pages the block works the same.
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
    }
    return memory;
}

void release(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    const std::size_t size = malloc_usable_size(memory);
    if (size >= kUnmappedWhenFreed) {
        freedBlocks().keep(memory, size);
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
