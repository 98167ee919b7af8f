// The answer to an accepted image-bundle submission: the service's job identifier, the user text of
// the outcome and the ticket applied to CUPS (for a dry run, the one that would be). A plain value;
// safe to copy across threads.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"

#include <string>

namespace zephrin {

struct PrintSubmissionResult {
    std::string jobID;
    std::string message;
    BridgeAppliedPrintTicket appliedTicket;

    friend bool operator==(const PrintSubmissionResult&, const PrintSubmissionResult&) = default;
};

} // namespace zephrin
