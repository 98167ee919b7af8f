// The capability document answered on GET "/quality-capability": a summary of a queue's driver
// options, the quality controls offered to the user, the evidence behind them and, for a quality
// intent, what the service would do with it (the CUPS options, their labels, the expert controls and
// the ticket's outcome). Each type writes its JSON object with its keys in the order of its fields;
// the maps are written in ascending key order. Plain values; safe to copy across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityIntent.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct PrintQualityOptionPayload {
    std::string name;
    std::string displayName;
    std::string displayLocale;
    std::string defaultValue;
    std::vector<std::string> values;
    std::map<std::string, std::string> valueDisplayNames;
    std::map<std::string, std::string> valueDisplayLocales;

    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityOptionPayload&, const PrintQualityOptionPayload&) = default;
};

struct PrintQualityCapabilitySummaryPayload {
    std::string source;
    bool hasDriverOptions = false;
    std::vector<std::string> detectedOptions;
    std::vector<std::string> privateFamilies;
    std::vector<std::string> matchedDictionaries;
    std::int64_t optionCount = 0;
    std::optional<std::vector<PrintQualityOptionPayload>> options;   // only when asked for

    static const PrintQualityCapabilitySummaryPayload& empty();
    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityCapabilitySummaryPayload&, const PrintQualityCapabilitySummaryPayload&) = default;
};

struct PrintQualityChoicePayload {
    std::string value;
    std::string label;
    std::string labelLocale;   // empty when none
    bool isRecommended = false;

    friend bool operator==(const PrintQualityChoicePayload&, const PrintQualityChoicePayload&) = default;
};

struct PrintQualityControlPayload {
    std::string id;
    std::string label;
    std::string defaultValue;
    bool isUserAdjustable = false;
    std::string reason;
    std::vector<PrintQualityChoicePayload> choices;

    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityControlPayload&, const PrintQualityControlPayload&) = default;
};

struct PrintQualityControlsSchemaPayload {
    std::vector<PrintQualityControlPayload> controls;

    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityControlsSchemaPayload&, const PrintQualityControlsSchemaPayload&) = default;
};

struct PrintQualityIntentPayload {
    std::string paperSize;
    std::string paperType;
    std::string printQuality;
    bool usesBorderlessMedia = false;
    std::string fitMode;
    std::string paperOrientation;

    static PrintQualityIntentPayload of(const PrintQualityIntent& intent);
    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityIntentPayload&, const PrintQualityIntentPayload&) = default;
};

struct PrintQualityExpertControlPayload {
    std::string key;
    std::string label;
    std::string defaultValue;
    std::string recommendedValue;   // always the same text as defaultValue
    std::vector<PrintQualityChoicePayload> choices;

    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityExpertControlPayload&, const PrintQualityExpertControlPayload&) = default;
};

struct PrintQualityResolvedTicketPayload {
    std::string mappingSource;
    bool appliedBorderless = false;
    std::string fallbackReason;   // empty when none
    std::string strategyID;
    std::optional<double> borderlessScalingFactor;

    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityResolvedTicketPayload&, const PrintQualityResolvedTicketPayload&) = default;
};

struct PrintQualityResolvedPayload {
    PrintQualityIntentPayload intent;
    std::map<std::string, std::string> recommendedOptions;
    std::map<std::string, std::string> recommendedDisplayValues;
    std::vector<PrintQualityExpertControlPayload> expertControls;
    PrintQualityResolvedTicketPayload resolvedTicket;

    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityResolvedPayload&, const PrintQualityResolvedPayload&) = default;
};

struct PrintQualityCapabilityPayload {
    std::string message;
    std::int64_t schemaVersion = 0;
    std::string queueName;
    std::string displayName;
    std::string modelName;
    std::string generatedAt;
    std::string expiresAt;
    std::string cacheStatus;
    PrintQualityCapabilitySummaryPayload capability;
    PrintQualityControlsSchemaPayload controlsSchema;
    std::map<std::string, std::string> evidence;
    // Its five keys are merged into the document's top level.
    std::optional<PrintQualityResolvedPayload> resolved;

    // The document of a service that is gone: empty texts, schema version 0, no controls or evidence.
    static const PrintQualityCapabilityPayload& empty();

    // Eleven keys, or sixteen with the resolved part merged in.
    nlohmann::ordered_json bridgeAPIJSONObject() const;
    friend bool operator==(const PrintQualityCapabilityPayload&, const PrintQualityCapabilityPayload&) = default;
};

} // namespace zephrin
