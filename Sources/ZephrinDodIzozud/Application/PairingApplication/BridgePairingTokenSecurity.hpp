// Handling of secrets a phone presents: trimming, the accepted device-token form, the digest under
// which a token is stored, and comparison in constant time. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin::BridgePairingTokenSecurity {

// The shortest and longest device token the registry accepts, in bytes.
inline constexpr std::size_t minimumTokenLength = 32;
inline constexpr std::size_t maximumTokenLength = 128;

// value without white space and line breaks at either end; none when absent or nothing remains.
std::optional<std::string> normalizedToken(const std::optional<std::string>& value);

// Whether token has the accepted form: 32 to 128 bytes, each an ASCII letter, digit, "_" or "-".
bool isWellFormedToken(std::string_view token);

// The SHA-256 digest, in lower-case hexadecimal, under which a device token is stored.
std::string tokenDigest(std::string_view token);

// Whether presented, trimmed at both ends, equals expected. Takes time that depends only on the two
// lengths, never on where the texts differ; absent, blank or different-length inputs are unequal.
bool constantTimeEquals(const std::optional<std::string>& presented, std::string_view expected);

} // namespace zephrin::BridgePairingTokenSecurity
