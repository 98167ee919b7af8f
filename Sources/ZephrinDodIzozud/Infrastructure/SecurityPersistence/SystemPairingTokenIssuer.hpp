// Device tokens of 64 lower-case hexadecimal digits from 32 secure random bytes.
// Stateless; safe from any thread when the source is.
#pragma once

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingTokenIssuing.hpp"

namespace zephrin {

class SystemPairingTokenIssuer final : public PairingTokenIssuing {
public:
    explicit SystemPairingTokenIssuer(RandomSource source = systemRandomSource()) : source_(std::move(source)) {}

    // A new token; the client does not influence it. Throws pairingStoreUnavailable when the random
    // source fails.
    std::string issueToken(const PairingClientDescriptor& client) const override;

private:
    RandomSource source_;
};

} // namespace zephrin
