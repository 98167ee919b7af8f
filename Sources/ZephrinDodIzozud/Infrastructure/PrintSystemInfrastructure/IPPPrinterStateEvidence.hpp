// A queue's printer state and printer-state reasons as CUPS reports them, with the physical-printer
// evidence of the caller. A plain value; safe to copy across threads.
#pragma once

#include <string>
#include <vector>

namespace zephrin {

struct IPPPrinterStateEvidence {
    std::vector<std::string> reasons;   // "printer-state-reasons" as read, not normalised
    std::vector<std::string> states;    // "printer-state" as read, typically "3", "4" or "5"
    bool hasPhysicalEvidence = false;

    friend bool operator==(const IPPPrinterStateEvidence&, const IPPPrinterStateEvidence&) = default;
};

} // namespace zephrin
