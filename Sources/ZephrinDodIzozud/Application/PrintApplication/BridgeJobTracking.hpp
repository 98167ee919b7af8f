// What the durable job worker (and the acceptance of a submission) tells the job tracker: a job just
// handed over, as the caller's values (the tracker stamps the time and the first state itself), and a
// job's new state. The job tracker is the one implementation; it must be safe to call from any thread
// and never throws.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobState.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zephrin {

// The values of a job handed to the tracker's track.
struct BridgeJobTrackingValues {
    std::string queueName;
    // The helper job identifier of an accepted job, or the CUPS job identifier.
    std::string jobID;
    std::string jobName;
    std::int64_t estimatedPages = 1;
    std::int64_t photoCount = 1;
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    std::int64_t copies = 1;
    bool usesBorderlessMedia = false;
    std::optional<std::string> configVersion;
    std::int64_t payloadBytes = 0;
    std::string payloadFingerprint;
    std::string submissionID;
    std::string validationID;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;

    friend bool operator==(const BridgeJobTrackingValues&, const BridgeJobTrackingValues&) = default;
};

class BridgeJobTracking {
public:
    virtual ~BridgeJobTracking() = default;

    // Records a job that has just been handed over, replacing any job under its queue and identifier.
    virtual void track(const BridgeJobTrackingValues& values) = 0;
    // Sets the state of the job under the queue and identifier, adding one when none is tracked;
    // wasObservedInCUPS is none when the caller did not look at the CUPS job list.
    virtual void update(const std::string& queueName, const std::string& jobID, BridgeJobState state,
                        std::optional<bool> wasObservedInCUPS) = 0;
};

} // namespace zephrin
