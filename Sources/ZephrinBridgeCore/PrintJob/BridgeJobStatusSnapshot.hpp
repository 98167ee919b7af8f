// The status of one job as the job status pipeline reports it; the job status route writes the
// phone's reply from it. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobState.hpp"
#include "ZephrinBridgeCore/Printer/QueueStatus.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zephrin {

struct BridgeJobStatusSnapshot {
    BridgeJobState state = BridgeJobState::unknown;
    // The status text shown to the user.
    std::string message;
    std::optional<std::string> reasonCode;
    // Whether the job's present condition can be resolved.
    bool recoverable = false;
    // Whether the job continues by itself once its condition clears.
    bool canAutoResume = false;
    QueueStatus queueStatus = QueueStatus::unknown;
    // Units done and in total, in the unit named by progressGranularity.
    std::optional<std::int64_t> completedPages;
    std::optional<std::int64_t> totalPages;
    bool observedInCUPS = false;
    // "job", "page", "sheet", or "document" for figures taken from the durable job record.
    std::string progressGranularity;
    // "observed", or "durable" for figures that rest on the durable job record alone.
    std::string progressConfidence;

    friend bool operator==(const BridgeJobStatusSnapshot&, const BridgeJobStatusSnapshot&) = default;
};

} // namespace zephrin
