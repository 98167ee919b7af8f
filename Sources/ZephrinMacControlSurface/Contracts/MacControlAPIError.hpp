// The one error of the loopback client: the transfer failed, the service answered with another status
// than 200, an address could not be built, or the reply could not be read. A plain value, compared by
// case and payload; thrown nowhere by the client itself (it reaches callers through results) but an
// exception type so that the user-message mapper can take it with every other error.
#pragma once

#include <exception>
#include <string>

#include "ZephrinMacControlSurface/Contracts/MacControlErrorCode.hpp"

namespace zephrin {

class MacControlAPIError : public std::exception {
public:
    enum class Case { transportFailed, unexpectedStatus, invalidEndpoint, invalidResponse };

    // description: the sanitized description of the transport failure.
    static MacControlAPIError transportFailed(std::string description);
    static MacControlAPIError unexpectedStatus(int statusCode);
    static MacControlAPIError invalidEndpoint();
    static MacControlAPIError invalidResponse();

    Case errorCase() const { return case_; }
    // The transport failure's description; empty for the other cases.
    const std::string& description() const { return description_; }
    // The status received; 0 for the other cases.
    int statusCode() const { return statusCode_; }
    MacControlErrorCode reasonCode() const;

    // The reason code's raw value: the error carries no user text of its own.
    const char* what() const noexcept override;

    friend bool operator==(const MacControlAPIError& a, const MacControlAPIError& b) {
        return a.case_ == b.case_ && a.description_ == b.description_ && a.statusCode_ == b.statusCode_;
    }

private:
    MacControlAPIError(Case errorCase, std::string description, int statusCode);

    Case case_;
    std::string description_;
    int statusCode_ = 0;
};

} // namespace zephrin
