// Which jobs of a queue the print system lists: those not yet completed, or the completed ones.
// A plain value; safe to copy and share.
#pragma once

#include <string_view>

namespace zephrin {

enum class PrintSystemJobQueryScope { active, completed };

// The CUPS which-jobs value of the scope: "not-completed" or "completed".
constexpr std::string_view cupsWhichJobs(PrintSystemJobQueryScope scope) {
    return scope == PrintSystemJobQueryScope::active ? "not-completed" : "completed";
}

// The operation name under which a failed listing of the scope is logged.
constexpr std::string_view failureOperationName(PrintSystemJobQueryScope scope) {
    return scope == PrintSystemJobQueryScope::active ? "jobIDs.active" : "jobIDs.completed";
}

} // namespace zephrin
