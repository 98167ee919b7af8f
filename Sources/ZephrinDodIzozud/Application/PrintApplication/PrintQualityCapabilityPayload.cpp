/*
 * Writes each quality payload type as an ordered JSON object under the
 * BridgeAPIConstants::QualityPayload keys. ordered_json keeps insertion order, so the key order
 * clients see is the assignment order in each writer. Nested payloads are written by calling their
 * own bridgeAPIJSONObject, and choices by a shared helper, since choices have no writer of their
 * own. The two empty() values are function-local statics built once. The top-level document merges
 * the resolved part's keys into itself instead of nesting them under one key.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityPayload.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin {

namespace {

namespace Key = BridgeAPIConstants::QualityPayload;

// A choice of a control or an expert control, written inline by both.
nlohmann::ordered_json choiceObject(const PrintQualityChoicePayload& choice) {
    // Assigning through operator[] on a null ordered_json turns it into an object and appends each
    // key in turn.
    nlohmann::ordered_json object;
    object[Key::value] = choice.value;
    object[Key::label] = choice.label;
    object[Key::labelLocale] = choice.labelLocale;
    object[Key::recommended] = choice.isRecommended;
    return object;
}

// Starting from array() makes an empty choice list serialize as [] instead of null.
nlohmann::ordered_json choicesArray(const std::vector<PrintQualityChoicePayload>& choices) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const PrintQualityChoicePayload& choice : choices) array.push_back(choiceObject(choice));
    return array;
}

// A list of payloads as an array of their objects.
template <class Payload>
nlohmann::ordered_json objectsArray(const std::vector<Payload>& payloads) {
    // Same reason as choicesArray: an empty list must still be an array. Each element type must
    // provide bridgeAPIJSONObject.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Payload& payload : payloads) array.push_back(payload.bridgeAPIJSONObject());
    return array;
}

} // namespace

nlohmann::ordered_json PrintQualityOptionPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::name] = name;
    object[Key::displayName] = displayName;
    object[Key::displayLocale] = displayLocale;
    object[Key::defaultValue] = defaultValue;
    // The vector becomes a JSON array in its own order. The two maps become objects whose keys
    // come out in ascending order, because std::map iterates that way.
    object[Key::values] = values;
    object[Key::valueDisplayNames] = valueDisplayNames;
    object[Key::valueDisplayLocales] = valueDisplayLocales;
    return object;
}

const PrintQualityCapabilitySummaryPayload& PrintQualityCapabilitySummaryPayload::empty() {
    // A function-local static is initialized once, thread-safely, so every caller gets a reference
    // to the same object that lives until program exit.
    static const PrintQualityCapabilitySummaryPayload summary{};
    return summary;
}

nlohmann::ordered_json PrintQualityCapabilitySummaryPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::source] = source;
    object[Key::hasDriverOptions] = hasDriverOptions;
    object[Key::detectedOptions] = detectedOptions;
    object[Key::privateFamilies] = privateFamilies;
    object[Key::matchedDictionaries] = matchedDictionaries;
    object[Key::optionCount] = optionCount;
    // When no options were requested, the key is left out entirely rather than written as null or
    // as an empty array.
    if (options) object[Key::options] = objectsArray(*options);
    return object;
}

nlohmann::ordered_json PrintQualityControlPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::id] = id;
    object[Key::label] = label;
    object[Key::defaultValue] = defaultValue;
    object[Key::userAdjustable] = isUserAdjustable;
    object[Key::reason] = reason;
    // Choices are written through choicesArray, giving the same choice object shape used by expert
    // controls.
    object[Key::choices] = choicesArray(choices);
    return object;
}

nlohmann::ordered_json PrintQualityControlsSchemaPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::controls] = objectsArray(controls);
    return object;
}

PrintQualityIntentPayload PrintQualityIntentPayload::of(const PrintQualityIntent& intent) {
    // Aggregate initialization is positional, so this order must match the struct's fields:
    // paperSize, paperType, printQuality, usesBorderlessMedia, fitMode, paperOrientation.
    return {intent.paperSize, intent.paperType, intent.printQuality, intent.usesBorderlessMedia, intent.fitMode, intent.paperOrientation};
}

nlohmann::ordered_json PrintQualityIntentPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::paperSize] = paperSize;
    object[Key::paperType] = paperType;
    object[Key::printQuality] = printQuality;
    object[Key::usesBorderlessMedia] = usesBorderlessMedia;
    object[Key::fitMode] = fitMode;
    object[Key::paperOrientation] = paperOrientation;
    return object;
}

nlohmann::ordered_json PrintQualityExpertControlPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::key] = key;
    object[Key::label] = label;
    object[Key::defaultValue] = defaultValue;
    object[Key::recommendedValue] = recommendedValue;
    object[Key::choices] = choicesArray(choices);
    return object;
}

nlohmann::ordered_json PrintQualityResolvedTicketPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    object[Key::mappingSource] = mappingSource;
    object[Key::appliedBorderless] = appliedBorderless;
    object[Key::fallbackReason] = fallbackReason;
    object[Key::strategyID] = strategyID;
    // The key appears only when a factor was computed; otherwise it is absent rather than null.
    if (borderlessScalingFactor) object[Key::borderlessScalingFactor] = *borderlessScalingFactor;
    return object;
}

nlohmann::ordered_json PrintQualityResolvedPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    // The intent is nested as its own object, unlike the resolved part as a whole, which is
    // flattened into the document.
    object[Key::intent] = intent.bridgeAPIJSONObject();
    object[Key::recommendedOptions] = recommendedOptions;
    object[Key::recommendedDisplayValues] = recommendedDisplayValues;
    object[Key::expertControls] = objectsArray(expertControls);
    object[Key::resolvedTicket] = resolvedTicket.bridgeAPIJSONObject();
    return object;
}

const PrintQualityCapabilityPayload& PrintQualityCapabilityPayload::empty() {
    static const PrintQualityCapabilityPayload document{};
    return document;
}

nlohmann::ordered_json PrintQualityCapabilityPayload::bridgeAPIJSONObject() const {
    nlohmann::ordered_json object;
    // Eleven keys are always written, in this order; queueName goes out under the queue key.
    object[Key::message] = message;
    object[Key::schemaVersion] = schemaVersion;
    object[Key::queue] = queueName;
    object[Key::displayName] = displayName;
    object[Key::modelName] = modelName;
    object[Key::generatedAt] = generatedAt;
    object[Key::expiresAt] = expiresAt;
    object[Key::cacheStatus] = cacheStatus;
    object[Key::capability] = capability.bridgeAPIJSONObject();
    object[Key::controlsSchema] = controlsSchema.bridgeAPIJSONObject();
    object[Key::evidence] = evidence;
    // Only a document with an intent gains the five extra keys, so the same endpoint yields eleven
    // or sixteen keys.
    if (resolved) {
        const nlohmann::ordered_json resolvedObject = resolved->bridgeAPIJSONObject();
        // Keys are copied in the resolved object's order after evidence. operator[] would
        // overwrite in place any key whose text matched one already present, rather than add a
        // second one.
        for (const auto& [key, value] : resolvedObject.items()) object[key] = value;
    }
    return object;
}

} // namespace zephrin
