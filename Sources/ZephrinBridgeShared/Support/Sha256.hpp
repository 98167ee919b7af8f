// SHA-256 digests in lower-case hexadecimal, over whole texts or streamed in pieces.
// A Sha256 object is not safe to share across threads; the free functions are.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zephrin {

// Streams bytes into one SHA-256 digest (OpenSSL EVP). Non-copyable: it owns a digest context.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds bytes to the digest.
    void update(std::string_view bytes);
    void update(std::span<const std::uint8_t> bytes);
    // Ends the digest and returns its 32 bytes. Requires: called once.
    std::array<std::uint8_t, 32> finish();
    // Ends the digest and returns it as 64 lower-case hexadecimal digits. Requires: called once.
    std::string finishHex();

private:
    struct Context;
    Context* context_;
};

// The SHA-256 digest of bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Bytes written as lower-case hexadecimal, two digits each.
std::string lowercaseHex(std::span<const std::uint8_t> bytes);

} // namespace zephrin
