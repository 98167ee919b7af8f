/*
 * Supplies random bytes from getrandom(2), either directly or through a per-thread buffer, and
 * draws unbiased bounded integers from any RandomSource. fillSystemRandom loops until the span is
 * full. The thread buffer refills itself through it and hands each byte out once.
 */
#include "ZephrinBridgeShared/Support/SecureRandom.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace zephrin {

void fillSystemRandom(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked for, so the loop resumes where it stopped.
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(n);
    }
}

RandomSource systemRandomSource() { return fillSystemRandom; }

namespace {

void fillFromThreadReserve(std::span<std::uint8_t> bytes) {
    thread_local std::array<std::uint8_t, 512> reserve;
    // Starting as fully used forces a refill on each thread's first call.
    thread_local std::size_t used = reserve.size();
    // A request larger than the buffer goes straight to the kernel.
    if (bytes.size() > reserve.size()) {
        fillSystemRandom(bytes);
        return;
    }
    for (std::size_t filled = 0; filled < bytes.size();) {
        if (used == reserve.size()) {
            fillSystemRandom(reserve);
            used = 0;
        }
        const std::size_t count = std::min(bytes.size() - filled, reserve.size() - used);
        std::copy_n(reserve.begin() + used, count, bytes.begin() + filled);
        // Handed out once: the copy left behind is wiped.
        std::fill_n(reserve.begin() + used, count, std::uint8_t{0});
        used += count;
        filled += count;
    }
}

} // namespace

RandomSource identifierRandomSource() { return fillFromThreadReserve; }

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
