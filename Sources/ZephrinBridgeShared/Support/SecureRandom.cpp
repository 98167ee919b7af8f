#include "ZephrinBridgeShared/Support/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace zephrin {

void fillSystemRandom(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(n);
    }
}

RandomSource systemRandomSource() { return fillSystemRandom; }

std::uint32_t uniformRandom(const RandomSource& source, std::uint32_t upperBound) {
    // Reject draws from the incomplete last block of the 32-bit range.
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % upperBound + 1) % upperBound;
    for (;;) {
        std::uint8_t raw[4];
        source(raw);
        const std::uint32_t value = (std::uint32_t{raw[0]} << 24) | (std::uint32_t{raw[1]} << 16) |
                                    (std::uint32_t{raw[2]} << 8) | std::uint32_t{raw[3]};
        if (value <= limit) return value % upperBound;
    }
}

} // namespace zephrin
