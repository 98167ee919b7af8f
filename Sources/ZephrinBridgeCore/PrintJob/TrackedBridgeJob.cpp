/*
 * Converts a TrackedBridgeJob to and from its stored JSON object. toJSON always writes the
 * required fields and writes optional ones only when set, with dates as seconds since the
 * reference date and the state as its raw text. fromJSON reads the same keys back and requires
 * exactly those toJSON always writes, so a written job reads back equal except for dates finer
 * than a microsecond.
 */
#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"

#include "ZephrinBridgeCore/PrintJob/ReferenceDate.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {
using namespace json_decoding;

namespace {

// Writes the value under key when there is one; an absent value is left out, never null.
template <class Value>
void putOptional(nlohmann::ordered_json& object, const char* key, const std::optional<Value>& value) {
    if (value) object[key] = *value;
}

} // namespace

nlohmann::ordered_json TrackedBridgeJob::toJSON() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["queueName"] = queueName;
    object["jobID"] = jobID;
    object["jobName"] = jobName;
    object["estimatedPages"] = estimatedPages;
    putOptional(object, "photoCount", photoCount);
    putOptional(object, "paperSize", paperSize);
    putOptional(object, "paperType", paperType);
    putOptional(object, "printQuality", printQuality);
    putOptional(object, "copies", copies);
    putOptional(object, "usesBorderlessMedia", usesBorderlessMedia);
    putOptional(object, "configVersion", configVersion);
    putOptional(object, "payloadBytes", payloadBytes);
    putOptional(object, "payloadFingerprint", payloadFingerprint);
    putOptional(object, "submissionID", submissionID);
    putOptional(object, "validationID", validationID);
    putOptional(object, "requestedTicketHash", requestedTicketHash);
    putOptional(object, "resolvedTicketHash", resolvedTicketHash);
    // A double of seconds with fraction, e.g. 1.5 for half a second past 00:00:01 on the reference
    // date.
    object["submittedAt"] = secondsSinceReferenceDate(submittedAt);
    // Written as its exact raw text, e.g. "printing", which the lookup in fromJSON needs, since it
    // accepts no other letter case.
    object["lastKnownState"] = std::string(rawValue(lastKnownState));
    object["wasObservedInCUPS"] = wasObservedInCUPS;
    object["activePollCount"] = activePollCount;
    // Omitted when absent, so fromJSON finds no key and leaves lastActiveAt empty.
    if (lastActiveAt) object["lastActiveAt"] = secondsSinceReferenceDate(*lastActiveAt);
    return object;
}

TrackedBridgeJob TrackedBridgeJob::fromJSON(const nlohmann::json& object) {
    // Fails before any field is read when the value is not an object.
    requireObject(object, "tracked job");
    TrackedBridgeJob job;
    job.queueName = requireString(object, "queueName");
    job.jobID = requireString(object, "jobID");
    job.jobName = requireString(object, "jobName");
    job.estimatedPages = requireInt64(object, "estimatedPages");
    job.photoCount = optionalInt64(object, "photoCount");
    job.paperSize = optionalString(object, "paperSize");
    job.paperType = optionalString(object, "paperType");
    job.printQuality = optionalString(object, "printQuality");
    job.copies = optionalInt64(object, "copies");
    job.usesBorderlessMedia = optionalBool(object, "usesBorderlessMedia");
    job.configVersion = optionalString(object, "configVersion");
    job.payloadBytes = optionalInt64(object, "payloadBytes");
    job.payloadFingerprint = optionalString(object, "payloadFingerprint");
    job.submissionID = optionalString(object, "submissionID");
    job.validationID = optionalString(object, "validationID");
    job.requestedTicketHash = optionalString(object, "requestedTicketHash");
    job.resolvedTicketHash = optionalString(object, "resolvedTicketHash");
    // Throws when the key is missing, the value is no number, or the seconds lie outside the
    // clock's range.
    job.submittedAt = decodeSecondsSinceReferenceDate(requireValue(object, "submittedAt"), "submittedAt");
    const std::string state = requireString(object, "lastKnownState");
    const auto lastKnownState = bridgeJobStateFromRawValue(state);
    // Text such as "Printing" or "done" ends the read here instead of falling back to unknown.
    if (!lastKnownState) throw JSONDecodingError("\"lastKnownState\": unknown state \"" + state + "\"");
    job.lastKnownState = *lastKnownState;
    job.wasObservedInCUPS = requireBool(object, "wasObservedInCUPS");
    job.activePollCount = requireInt64(object, "activePollCount");
    // Only a present key is decoded; otherwise lastActiveAt keeps its empty default.
    if (const JSON* lastActiveAt = optionalValue(object, "lastActiveAt"))
        job.lastActiveAt = decodeSecondsSinceReferenceDate(*lastActiveAt, "lastActiveAt");
    return job;
}

} // namespace zephrin
