// 64-bit FNV-1a hashing, written as 16 lower-case hexadecimal digits. Page fingerprints, job names
// and shortened log identifiers use it. Fnv1a64 values are plain data; share copies, not one object.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zephrin {

// Streams bytes into one 64-bit FNV-1a hash.
class Fnv1a64 {
public:
    static constexpr std::uint64_t offsetBasis = 14695981039346656037ULL;
    static constexpr std::uint64_t prime = 1099511628211ULL;

    constexpr void update(std::string_view bytes) {
        for (const char c : bytes) {
            state_ ^= static_cast<std::uint8_t>(c);
            state_ *= prime;
        }
    }
    void update(std::span<const std::uint8_t> bytes);
    constexpr std::uint64_t value() const { return state_; }
    // The hash as 16 lower-case hexadecimal digits, zero-padded.
    std::string hex() const;

private:
    std::uint64_t state_ = offsetBasis;
};

// The 64-bit FNV-1a hash of bytes.
constexpr std::uint64_t fnv1a64(std::string_view bytes) {
    Fnv1a64 hash;
    hash.update(bytes);
    return hash.value();
}

// The 64-bit FNV-1a hash of bytes as 16 lower-case hexadecimal digits.
std::string fnv1a64Hex(std::string_view bytes);

// A 64-bit value as 16 lower-case hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t value);

} // namespace zephrin
