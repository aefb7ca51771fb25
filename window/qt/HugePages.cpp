// Large blocks from operator new are backed by transparent huge pages where
// the kernel offers them on request (Debian's default, "madvise").
//
// A whole sheet of rows passes through several buffers of tens of megabytes:
// the text of each box, the merged text, the box's document and its undo
// history. Touching a fresh 4 KiB page costs a page fault, and on some
// machines (virtual ones above all) faults take longer than the work done on
// the page; a 2 MiB page takes one fault where small pages take 512.
//
// Linked into the program only: the tests bring replacements of their own.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks come from malloc's own heap, where huge pages would be
// shared with other blocks and buy little.
constexpr std::size_t kLargeBlock = 2 * kHugePage;

void* allocate(std::size_t bytes) {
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

} // namespace

void* operator new(std::size_t bytes) {
    return allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return allocate(bytes);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
