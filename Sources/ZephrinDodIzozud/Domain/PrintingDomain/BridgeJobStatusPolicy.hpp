// Small rules of job status: recognising a CUPS cancel failure that says the job is already
// cancelled, and the completed-page figure shown while CUPS reports no progress. Pure functions;
// safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zephrin::BridgeJobStatusPolicy {

// True when the text, lower-cased, contains "already canceled", "already cancelled" or "已经取消".
bool isAlreadyCanceledMessage(std::string_view message);

// Pages shown as done for a paused job without CUPS progress: none without a job (null); else at
// most one, never all, and one only once the job was seen active.
std::optional<std::int64_t> completedPagesForPausedJob(const TrackedBridgeJob* job);

// As completedPagesForPausedJob, but one only once the job was seen active twice.
std::optional<std::int64_t> completedPagesForPrintingJob(const TrackedBridgeJob* job);

} // namespace zephrin::BridgeJobStatusPolicy
