/*
 * Replaces the global operator new and delete for the whole test program, so that requests at or
 * above a per-thread threshold throw std::bad_alloc. Each AllocationLimit saves the thread's
 * threshold and restores it on destruction, so limits nest and other threads are not affected.
 */
#include "AllocationLimit.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {

thread_local std::size_t failFrom = std::numeric_limits<std::size_t>::max();

void* allocate(std::size_t bytes) {
    if (bytes >= failFrom) {
        throw std::bad_alloc();
    }
    // A zero-byte request still gets a distinct non-null block, as operator new must return.
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

namespace ruvodavedor::test {

AllocationLimit::AllocationLimit(std::size_t bytes)
    : m_previous(failFrom) {
    failFrom = bytes;
}

AllocationLimit::~AllocationLimit() {
    failFrom = m_previous;
}

} // namespace ruvodavedor::test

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
