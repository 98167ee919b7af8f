/*
 * Issues tokens as lower-case hexadecimal of 32 random bytes, ignoring the client descriptor.
 */
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingTokenIssuer.hpp"

#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingSecurity.hpp"

namespace zephrin {

namespace {
constexpr std::size_t tokenByteCount = 32;
} // namespace

std::string SystemPairingTokenIssuer::issueToken(const PairingClientDescriptor&) const {
    // The 32 bytes give 64 hexadecimal digits.
    return lowercaseHex(SystemPairingSecurity::randomBytes(source_, tokenByteCount));
}

} // namespace zephrin
