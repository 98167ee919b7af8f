// The source of device tokens. Implementations are safe to call from any thread.
#pragma once

#include <string>

#include "ZephrinDodIzozud/Application/PairingApplication/PairingClientDescriptor.hpp"

namespace zephrin {

class PairingTokenIssuing {
public:
    virtual ~PairingTokenIssuing() = default;

    // A new device token for client; throws PairingApplicationError when none can be made.
    virtual std::string issueToken(const PairingClientDescriptor& client) const = 0;
};

} // namespace zephrin
