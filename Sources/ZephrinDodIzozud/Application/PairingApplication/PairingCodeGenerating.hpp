// The source of pairing codes. Implementations are safe to call from any thread.
#pragma once

#include <string>

namespace zephrin {

class PairingCodeGenerating {
public:
    virtual ~PairingCodeGenerating() = default;

    // A new code of length decimal digits; throws PairingApplicationError when none can be made.
    virtual std::string generateCode(int length) const = 0;
};

} // namespace zephrin
