// The ticket as the service applies it to CUPS: what the phone asked for, how the quality intent was
// mapped, every CUPS option applied and the evidence of the mapping. The phone sees it as a JSON object
// (canonicalPayload); its flattened text values (validationStringValues) are hashed into the resolved
// ticket hash that binds a submission to its validation. A plain value; safe to copy across threads.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace zephrin {

struct BridgeAppliedPrintTicket {
    std::string queueName;
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    bool requestedBorderless = false;
    bool appliedBorderless = false;
    std::string mappingSource;
    std::string profileID;           // the service always sets "none"
    std::string detectedProfileID;   // the service always sets "none"
    bool profileUsed = false;
    std::map<std::string, std::string> cupsOptions;
    std::optional<std::string> media;
    std::optional<std::string> pageSize;
    std::optional<std::string> printScaling;
    std::optional<double> borderlessScalingFactor;
    std::optional<std::string> fallbackReason;
    // Texts, booleans and numbers that show how the intent was mapped; never hashed.
    nlohmann::json driverEvidence = nlohmann::json::object();
    // Extra entries for the phone, set over the payload; never hashed.
    nlohmann::json metadata = nlohmann::json::object();

    // The JSON object sent to the phone under "applied_ticket": the twelve fields always, the five
    // optional ones when present, then every metadata entry set over them in ascending key order.
    nlohmann::ordered_json canonicalPayload() const;

    // The ticket flattened to text: every field but the evidence and the metadata, nested keys joined
    // with "." (one "cups_options.<name>" entry per option), booleans "true"/"false", numbers in their
    // shortest form that reads back the same with at least one decimal digit ("2.0", "1.02").
    std::map<std::string, std::string> validationStringValues() const;

    // A copy whose metadata holds every given entry over the old ones. Requires: entries is an object.
    BridgeAppliedPrintTicket addingMetadata(const nlohmann::json& entries) const;

    friend bool operator==(const BridgeAppliedPrintTicket&, const BridgeAppliedPrintTicket&) = default;
};

} // namespace zephrin
