// Which jobs of a queue the print system lists: those not yet finished (active), those it finished by
// printing them (completed), those it finished without printing: cancelled or aborted (unprinted), or
// every finished job, printed or not (finished: completed and unprinted in the one list CUPS keeps
// them in). A plain value; safe to copy and share.
#pragma once

#include <string_view>

namespace zephrin {

enum class PrintSystemJobQueryScope { active, completed, unprinted, finished };

// The CUPS which-jobs value that holds the scope's jobs: "not-completed", else "completed" (CUPS lists
// its cancelled and aborted jobs among the completed ones; the job state tells them apart).
constexpr std::string_view cupsWhichJobs(PrintSystemJobQueryScope scope) {
    return scope == PrintSystemJobQueryScope::active ? "not-completed" : "completed";
}

// The operation name under which a failed listing of the scope is logged.
constexpr std::string_view failureOperationName(PrintSystemJobQueryScope scope) {
    switch (scope) {
    case PrintSystemJobQueryScope::active: return "jobIDs.active";
    case PrintSystemJobQueryScope::completed:
    case PrintSystemJobQueryScope::finished: return "jobIDs.completed";
    case PrintSystemJobQueryScope::unprinted: return "jobIDs.unprinted";
    }
    return "jobIDs";
}

} // namespace zephrin
