/*
 * Wraps the random source so its failures surface as pairingStoreUnavailable.
 */
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingSecurity.hpp"

#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"

#include <exception>

namespace zephrin::SystemPairingSecurity {

std::uint32_t randomNumber(const RandomSource& source, std::uint32_t upperBound) {
    // A bound of 0 has no number below it, so it is rejected before the source is used.
    if (upperBound == 0) throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    try {
        return uniformRandom(source, upperBound);
    } catch (const std::exception&) {
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
}

std::vector<std::uint8_t> randomBytes(const RandomSource& source, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (count == 0) return bytes;
    try {
        source(bytes);
    } catch (const std::exception&) {
        throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
    }
    return bytes;
}

} // namespace zephrin::SystemPairingSecurity
