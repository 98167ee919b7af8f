// The answer of ticket resolution, and the confirmed validation claim of a submission. Plain values;
// safe to copy across threads.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace zephrin {

// A ticket that CUPS (or a recent equal validation) accepted: what the phone sends back with its
// submission (the identifier and both hashes), the applied ticket and CUPS's verdict.
struct BridgeTicketValidation {
    std::string validationID;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;
    bool canSubmit = true;
    std::string message;
    std::optional<std::string> reasonCode;
    std::chrono::system_clock::time_point expiresAt;
    BridgeAppliedPrintTicket appliedTicket;
    std::map<std::string, std::string> appliedTicketStringValues;
    std::map<std::string, std::string> cupsValidation;

    friend bool operator==(const BridgeTicketValidation&, const BridgeTicketValidation&) = default;
};

// A submission's validation claim after its hashes were found equal to the recomputed ones; every
// field is a non-empty text.
struct BridgeSubmissionValidation {
    std::string submissionID;
    std::string validationID;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;

    friend bool operator==(const BridgeSubmissionValidation&, const BridgeSubmissionValidation&) = default;
};

// The outcome of one validation cache rebuild.
struct BridgeTicketValidationCacheRefreshResult {
    std::int64_t candidateCount = 0;
    std::int64_t rebuiltCount = 0;
    std::int64_t failedCount = 0;

    friend bool operator==(const BridgeTicketValidationCacheRefreshResult&, const BridgeTicketValidationCacheRefreshResult&) = default;
};

} // namespace zephrin
