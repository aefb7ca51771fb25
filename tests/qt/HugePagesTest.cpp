// The program's operator new for large blocks: each block is its own, whole
// and writable to its last byte while in use, and blocks freed are used again,
// grown where the next request is larger.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kHugePage = 2 * kMiB;

bool onHugePage(const void* memory) {
    return (reinterpret_cast<std::uintptr_t>(memory) & (kHugePage - 1)) == 0;
}

TEST(HugePages, largeBlockStartsOnHugePageAndIsWritableToItsEnd) {
    const std::size_t size = 33 * kMiB + 5;
    const std::unique_ptr<char[]> block(new char[size]);
    EXPECT_TRUE(onHugePage(block.get()));
    std::memset(block.get(), 0x5a, size);
    EXPECT_EQ(block[size - 1], 0x5a);
}

TEST(HugePages, freedBlockServesTheNextRequestOfAboutItsSize) {
    char* first = new char[40 * kMiB];
    const auto firstAddress = reinterpret_cast<std::uintptr_t>(first);
    delete[] first;
    char* second = new char[39 * kMiB];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second), firstAddress);
    delete[] second;
}

// Grown by moving its pages: what the block held comes along, which shows
// that no page was faulted in afresh.
TEST(HugePages, smallerFreedBlockIsGrownWithItsPages) {
    const std::size_t smaller = 40 * kMiB;
    const std::size_t larger = 70 * kMiB + 3;
    char* first = new char[smaller];
    for (std::size_t i = 0; i < smaller; i += 4096) {
        first[i] = static_cast<char>(i / 4096);
    }
    delete[] first;
    char* grown = new char[larger];
    bool kept = true;
    for (std::size_t i = 0; i < smaller; i += 4096) {
        kept = kept && grown[i] == static_cast<char>(i / 4096);
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(onHugePage(grown));
    std::memset(grown, 1, larger);
    EXPECT_EQ(grown[larger - 1], 1);
    delete[] grown;
}

// More large blocks at once than are noted are served by malloc, and freed
// there.
TEST(HugePages, manyLargeBlocksAtOnce) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 70; ++i) {
        blocks.emplace_back(new char[32 * kMiB]);
        blocks.back()[0] = static_cast<char>(i);
        blocks.back()[32 * kMiB - 1] = static_cast<char>(i);
    }
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(blocks[i][0], static_cast<char>(i));
        EXPECT_EQ(blocks[i][32 * kMiB - 1], static_cast<char>(i));
    }
}

// malloc's own blocks may start on a huge page boundary too.
TEST(HugePages, alignedBlockFromMallocIsFreedByMalloc) {
    void* block = std::aligned_alloc(kHugePage, 4096);
    ASSERT_NE(block, nullptr);
    // Out of the compiler's sight: it would rightly call this a mismatch.
    void* volatile hidden = block;
    ::operator delete(hidden);
}

// Random requests, small and large, freed in random order: every block in use
// is filled with a byte of its own, and still holds it when freed, so no two
// blocks in use ever share memory.
TEST(HugePages, blocksInUseNeverOverlap) {
    struct Live {
        char* memory;
        std::size_t size;
        char fill;
    };
    std::mt19937 random(20261213);
    std::vector<Live> live;
    const auto holdsItsFill = [](const Live& block) {
        for (std::size_t i = 0; i < block.size; i += 4093) {
            if (block.memory[i] != block.fill) {
                return false;
            }
        }
        return block.memory[block.size - 1] == block.fill;
    };
    for (int step = 0; step < 120; ++step) {
        if (!live.empty() && (live.size() >= 6 || random() % 3 == 0)) {
            const std::size_t which = random() % live.size();
            EXPECT_TRUE(holdsItsFill(live[which])) << "step " << step;
            delete[] live[which].memory;
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(which));
            continue;
        }
        const std::size_t size = random() % 4 == 0 ? 1 + random() % 65536
                                                   : (32 + random() % 64) * kMiB + random() % 4096;
        const auto fill = static_cast<char>(step + 1);
        char* memory = new char[size];
        std::memset(memory, fill, size);
        live.push_back({memory, size, fill});
    }
    for (const Live& block : live) {
        EXPECT_TRUE(holdsItsFill(block));
        delete[] block.memory;
    }
}

} // namespace
