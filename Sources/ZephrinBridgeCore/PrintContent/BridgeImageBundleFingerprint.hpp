// The constants of image-bundle page fingerprints: the 64-bit FNV-1a parameters, its text form and
// the prefix of SHA-256 fingerprints. Constants only; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace zephrin::BridgeImageBundleFingerprint {

inline constexpr std::uint64_t fnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv1a64Prime = 0x100000001b3ULL;
// The hash as 16 lower-case hexadecimal digits, zero-padded.
inline constexpr std::string_view hexFormat = "%016llx";
inline constexpr std::string_view sha256Prefix = "sha256:";

} // namespace zephrin::BridgeImageBundleFingerprint
