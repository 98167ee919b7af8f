// Pairing codes of decimal digits drawn without bias from the secure random source.
// Stateless; safe from any thread when the source is.
#pragma once

#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingCodeGenerating.hpp"

namespace zephrin {

class SystemPairingCodeGenerator final : public PairingCodeGenerating {
public:
    explicit SystemPairingCodeGenerator(RandomSource source = systemRandomSource()) : source_(std::move(source)) {}

    // A code of length digits (length clamped to 1...9), leading zeros kept. Throws
    // pairingStoreUnavailable when the random source fails.
    std::string generateCode(int length) const override;

private:
    RandomSource source_;
};

} // namespace zephrin
