// A failed or timed-out external command, or a missing service unit file: the executable, its exit
// status (124 after a time-out, 1 for a missing unit file), the reason code and a message that is
// safe to show and log. A plain value compared field by field, thrown as an exception.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "ZephrinMacControlSurface/Contracts/MacControlErrorCode.hpp"

namespace zephrin {

class MacControlCommandError : public std::exception {
public:
    // The exit status that stands for a time-out.
    static constexpr int timedOutStatus = 124;

    // safeMessage is message passed through MacControlErrorSanitizer::sanitize.
    MacControlCommandError(std::string executable, int terminationStatus, MacControlErrorCode reasonCode,
                           std::string_view message);

    const std::string& executable() const { return executable_; }
    int terminationStatus() const { return terminationStatus_; }
    MacControlErrorCode reasonCode() const { return reasonCode_; }
    const std::string& safeMessage() const { return safeMessage_; }

    const char* what() const noexcept override { return safeMessage_.c_str(); }

    friend bool operator==(const MacControlCommandError& a, const MacControlCommandError& b) {
        return a.executable_ == b.executable_ && a.terminationStatus_ == b.terminationStatus_ &&
               a.reasonCode_ == b.reasonCode_ && a.safeMessage_ == b.safeMessage_;
    }

private:
    std::string executable_;
    int terminationStatus_;
    MacControlErrorCode reasonCode_;
    std::string safeMessage_;
};

} // namespace zephrin
