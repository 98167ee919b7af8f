// One print job as the job tracker keeps it and the recent-jobs file stores it, with its JSON form.
// Dates travel as seconds since 2001-01-01 00:00:00 UTC (ReferenceDate.hpp). A plain value; safe
// to copy and share.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobState.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zephrin {

struct TrackedBridgeJob {
    std::string queueName;
    // The bridge's job identifier of an accepted bundle ("helper-" and 16 hex digits) or the CUPS job identifier.
    std::string jobID;
    std::string jobName;
    // Printed pages expected; the service keeps it at least 1.
    std::int64_t estimatedPages = 1;
    std::optional<std::int64_t> photoCount;
    std::optional<std::string> paperSize;
    std::optional<std::string> paperType;
    std::optional<std::string> printQuality;
    std::optional<std::int64_t> copies;
    std::optional<bool> usesBorderlessMedia;
    std::optional<std::string> configVersion;
    std::optional<std::int64_t> payloadBytes;
    std::optional<std::string> payloadFingerprint;
    std::optional<std::string> submissionID;
    std::optional<std::string> validationID;
    std::optional<std::string> requestedTicketHash;
    std::optional<std::string> resolvedTicketHash;
    std::chrono::system_clock::time_point submittedAt;
    BridgeJobState lastKnownState = BridgeJobState::unknown;
    // Once CUPS has reported the job this stays true.
    bool wasObservedInCUPS = false;
    // Status observations that found the job queued, printing or paused.
    std::int64_t activePollCount = 0;
    std::optional<std::chrono::system_clock::time_point> lastActiveAt;

    // The job tracker's key: queue name, "::" and job identifier.
    std::string trackingKey() const { return queueName + "::" + jobID; }

    // The JSON object, keys in field order; absent optional fields are left out.
    nlohmann::ordered_json toJSON() const;
    // Reads a job object; throws JSONDecodingError on a missing, null or mistyped required key, an
    // unknown state text or a date outside the clock's range.
    static TrackedBridgeJob fromJSON(const nlohmann::json& object);

    friend bool operator==(const TrackedBridgeJob&, const TrackedBridgeJob&) = default;
};

} // namespace zephrin
