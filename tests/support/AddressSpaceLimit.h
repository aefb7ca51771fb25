#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define RUVODAVEDOR_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVODAVEDOR_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace ruvodavedor::test {

// While one of these lives, the process may map only `headroom` bytes more
// than it has mapped now: every allocation past that fails the way it does
// on a machine out of memory, malloc's and the kernel's alike. Not under
// AddressSanitizer, which maps terabytes of its own from the start.
class AddressSpaceLimit {
public:
#ifdef RUVODAVEDOR_TEST_ADDRESS_SANITIZER
    static constexpr bool kAvailable = false;
#else
    static constexpr bool kAvailable = true;
#endif

    explicit AddressSpaceLimit(std::size_t headroom) {
        getrlimit(RLIMIT_AS, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = mapped() + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    static std::size_t mapped() {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    }

    rlimit m_previous{};
};

inline AddressSpaceLimit::~AddressSpaceLimit() {
    setrlimit(RLIMIT_AS, &m_previous);
}

} // namespace ruvodavedor::test
