// What the print system answers when documents are submitted as one CUPS job. A plain value; safe
// to copy and share.
#pragma once

#include <string>

namespace zephrin {

struct PrintSystemSubmissionReceipt {
    // The CUPS job identifier in decimal, 1 to 2147483647.
    std::string jobID;
    // CUPS answered with an existing job of the same job name instead of creating one.
    bool idempotentReuse = false;

    friend bool operator==(const PrintSystemSubmissionReceipt&, const PrintSystemSubmissionReceipt&) = default;
};

} // namespace zephrin
