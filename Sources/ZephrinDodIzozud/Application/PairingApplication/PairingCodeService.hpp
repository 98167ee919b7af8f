// The normalisation of a pairing code as the phone submitted it. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ZephrinDodIzozud/Application/PairingApplication/BridgePairingTokenSecurity.hpp"

namespace zephrin::PairingCodeService {

// code without white space and line breaks at either end; none when absent or nothing remains.
inline std::optional<std::string> normalizedCode(const std::optional<std::string>& code) {
    return BridgePairingTokenSecurity::normalizedToken(code);
}

} // namespace zephrin::PairingCodeService
