// Secure random numbers and bytes for pairing codes and device tokens, over a RandomSource.
// Stateless; safe from any thread when the source is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"

namespace zephrin::SystemPairingSecurity {

// A uniformly distributed number below upperBound, drawn without modulo bias. Throws
// pairingStoreUnavailable for a bound of 0 or when the source fails.
std::uint32_t randomNumber(const RandomSource& source, std::uint32_t upperBound);

// count random bytes; none for a count of 0 (the source is not called). Throws
// pairingStoreUnavailable when the source fails.
std::vector<std::uint8_t> randomBytes(const RandomSource& source, std::size_t count);

} // namespace zephrin::SystemPairingSecurity
