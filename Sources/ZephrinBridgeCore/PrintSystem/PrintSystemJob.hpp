// One CUPS job of a queue as the print system lists it: its number, its name, its IPP job state with
// the reasons CUPS gives for it, and CUPS's own text about it. A plain value; safe to copy and share.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct PrintSystemJob {
    // The IPP job-state values the bridge tells apart.
    static constexpr int stopped = 6;
    static constexpr int canceled = 7;
    static constexpr int aborted = 8;
    static constexpr int completed = 9;

    // Decimal, as the port names jobs.
    std::string jobID;
    std::string jobName;
    // The IPP job-state (3 pending to 9 completed); none when CUPS gave none.
    std::optional<int> state;
    // The job-state-reasons keywords.
    std::vector<std::string> stateReasons;
    // CUPS's text about the job: its "job-printer-state-message", else its "job-state-message"; none
    // when both are missing or blank.
    std::optional<std::string> stateMessage;

    // True when CUPS will not print the job: it aborted it, or stopped it for a reason of the job or its
    // document (a filter that failed on the file, a format it cannot print). A job stopped or held for
    // the printer's sake (paper, jam, door, offline, a stopped queue) is not refused.
    bool isRefused() const;

    friend bool operator==(const PrintSystemJob&, const PrintSystemJob&) = default;
};

} // namespace zephrin
