/*
 * Out-of-line parts of the FNV-1a hasher: the byte-span update, which folds in each byte by XOR
 * and then multiplies, as the string update does, and zero-padded hex formatting.
 */
#include "ZephrinBridgeShared/Support/Fnv1a.hpp"

namespace zephrin {

void Fnv1a64::update(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        state_ ^= byte;
        state_ *= prime;
    }
}

std::string Fnv1a64::hex() const { return hex16(state_); }

std::string fnv1a64Hex(std::string_view bytes) { return hex16(fnv1a64(bytes)); }

std::string hex16(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, one nibble per digit, so 0xab becomes "00000000000000ab".
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0x0f];
        value >>= 4;
    }
    return text;
}

} // namespace zephrin
