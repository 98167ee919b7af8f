// The ways a pairing operation fails, each with the HTTP status, reason code and public message
// that the API answers with. A plain value; safe to copy and share.
#pragma once

#include <stdexcept>
#include <string_view>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin {

class PairingApplicationError : public std::runtime_error {
public:
    enum class Code {
        missingPairingCode,
        invalidPairingCode,
        pairingSessionExpired,
        pairingAttemptsExceeded,
        pairingUnavailable,
        invalidPairingToken,
        pairingStoreUnavailable,
        missingPairedDeviceID,
        pairedDeviceNotFound,
    };

    // The error of one case; its description is the case's public message.
    explicit PairingApplicationError(Code code);

    Code code() const { return code_; }

    friend bool operator==(const PairingApplicationError& a, const PairingApplicationError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

// The reply the API gives for one pairing failure.
struct PairingApplicationErrorReply {
    int status;
    BridgeAPIConstants::ErrorCode reasonCode;
    std::string_view message;

    friend bool operator==(const PairingApplicationErrorReply&, const PairingApplicationErrorReply&) = default;
};

// The status, reason code and message for code.
PairingApplicationErrorReply pairingApplicationErrorReply(PairingApplicationError::Code code);

} // namespace zephrin
