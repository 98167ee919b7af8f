// The progress of one CUPS job as the print system reports it. A plain value; safe to copy and share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephrin {

struct PrintSystemJobProgressSnapshot {
    // Units done and in total; always present in a snapshot the port returns.
    std::optional<std::int64_t> completedUnits;
    std::optional<std::int64_t> totalUnits;
    // "job", "page" or "sheet".
    std::string granularity;
    // The job-state text the caller passed in, unchanged.
    std::string state;

    friend bool operator==(const PrintSystemJobProgressSnapshot&, const PrintSystemJobProgressSnapshot&) = default;
};

} // namespace zephrin
