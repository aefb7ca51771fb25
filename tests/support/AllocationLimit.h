#pragma once

#include <cstddef>

namespace ruvodavedor::test {

// While one of these lives, every operator new asking for at least `bytes`
// throws std::bad_alloc, as it would with memory exhausted. Only test programs
// that link AllocationLimit.cpp get the replaced operator new.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t m_previous;
};

} // namespace ruvodavedor::test
