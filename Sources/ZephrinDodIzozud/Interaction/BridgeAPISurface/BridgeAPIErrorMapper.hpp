// The one place where a failure of the bridge API becomes its HTTP answer: a status, a reason code
// and the reason code's public message (never the error's own text). Total: every error value,
// of any kind, has a mapping. Pure; safe from any thread.
#pragma once

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

struct BridgeAPIErrorMapping {
    int statusCode = 500;
    BridgeAPIConstants::ErrorCode errorCode = BridgeAPIConstants::ErrorCode::unknown;
    std::string message;

    friend bool operator==(const BridgeAPIErrorMapping&, const BridgeAPIErrorMapping&) = default;
};

// A local-control request that a web page may have sent (an Origin header, or a Host that is not
// this machine's loopback): refused with 403, so the browser cannot reach pairing and printers
// through the user's own loopback port.
class BridgeAPIBrowserRequestError : public std::runtime_error {
public:
    BridgeAPIBrowserRequestError() : std::runtime_error("local-control request from a browser") {}
};

struct BridgeAPIErrorMapper {
    // The mapping of any error: pairing and print application errors by their code, the request
    // time-out, BridgeError by its case, contract errors of the interop messages, the upload custody
    // store's refusals and the controlled extensions' errors as invalid requests (404 for a unit not
    // held), everything else (a store that cannot write included) 500 "unknown".
    static BridgeAPIErrorMapping map(const std::exception_ptr& error);
    // What a failure of the bridge itself was, for the request's failure line (never the reply): the
    // description of the error, or of the error underneath a print application error, with each file
    // that a file or system error names given by its folder and its own name (LogLineText::fileName;
    // a full disk shows as "No space left on device"). None for no error.
    static std::optional<std::string> failureCause(const std::exception_ptr& error);
    // The reason code of a BridgeError case.
    static BridgeAPIConstants::ErrorCode errorCode(BridgeError::Case errorCase);
    // The status of a BridgeError case.
    static int statusCode(BridgeError::Case errorCase);
    static std::string_view publicMessage(BridgeAPIConstants::ErrorCode code) { return BridgeAPIConstants::publicMessage(code); }
};

} // namespace zephrin
