#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace ruvodavedor::test {

// While one of these lives, the process may map only `headroom` bytes more
// than it has mapped now: every allocation past that fails the way it does
// on a machine out of memory, malloc's and the kernel's alike. Not under
// AddressSanitizer, which maps terabytes of its own from the start.
class AddressSpaceLimit {
public:
    static constexpr bool kAvailable =
#if defined(__SANITIZE_ADDRESS__)
        false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        false;
#else
        true;
#endif
#else
        true;
#endif

    explicit AddressSpaceLimit(std::size_t headroom) {
        getrlimit(RLIMIT_AS, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = mapped() + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() {
        setrlimit(RLIMIT_AS, &m_previous);
    }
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

} // namespace ruvodavedor::test
