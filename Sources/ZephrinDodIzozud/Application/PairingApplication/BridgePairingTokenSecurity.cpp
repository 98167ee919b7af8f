/*
 * Applies the token rules declared alongside: it trims presented values, checks the accepted
 * length and characters, hashes a token to its stored hexadecimal digest and compares without an
 * early exit. No state is kept between calls.
 */
#include "ZephrinDodIzozud/Application/PairingApplication/BridgePairingTokenSecurity.hpp"

#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>

namespace zephrin::BridgePairingTokenSecurity {

std::optional<std::string> normalizedToken(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string trimmed = trimmingWhitespaceAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

bool isWellFormedToken(std::string_view token) {
    // The length is checked first, so an over-long input is refused without scanning its bytes.
    if (token.size() < minimumTokenLength || token.size() > maximumTokenLength) return false;
    return std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string tokenDigest(std::string_view token) { return sha256Hex(token); }

bool constantTimeEquals(const std::optional<std::string>& presented, std::string_view expected) {
    if (!presented) return false;
    const std::string trimmed = trimmingWhitespaceAndNewlines(*presented);
    if (trimmed.empty()) return false;
    // Non-zero whenever the lengths differ; every position up to the longer length is visited.
    std::size_t difference = trimmed.size() ^ expected.size();
    // Positions past the shorter text read as 0. For "abc" against "abcd", the lengths give 3 ^ 4
    // = 7, and the fourth step adds 0 ^ 'd', so the result stays non-zero.
    const std::size_t length = std::max(trimmed.size(), expected.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = i < trimmed.size() ? static_cast<unsigned char>(trimmed[i]) : 0u;
        const auto b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0u;
        difference |= static_cast<std::size_t>(a ^ b);
    }
    return difference == 0;
}

} // namespace zephrin::BridgePairingTokenSecurity
