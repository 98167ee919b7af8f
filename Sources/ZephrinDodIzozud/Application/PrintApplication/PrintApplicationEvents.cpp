/*
 * Converts a diagnostic event to and from JSON. toJSON writes the keys in a fixed order and leaves
 * out absent optionals. fromJSON requires an object with a parseable time, a name and a string
 * map, and reads the four optional strings alongside them.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationEvents.hpp"

#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

namespace zephrin {

using namespace json_decoding;

namespace {

// Sets key to value when the value is present.
void putOptional(nlohmann::ordered_json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

} // namespace

nlohmann::ordered_json PrintApplicationDiagnosticEvent::toJSON() const {
    // ordered_json keeps insertion order, so the keys appear exactly in the order they are
    // assigned below.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["recordedAt"] = formatISO8601WithMilliseconds(recordedAt);
    object["name"] = name;
    putOptional(object, "queueName", queueName);
    putOptional(object, "submissionID", submissionID);
    putOptional(object, "jobID", jobID);
    putOptional(object, "message", message);
    // fields is always written, as an empty object when the map is empty.
    object["fields"] = fields;
    return object;
}

PrintApplicationDiagnosticEvent PrintApplicationDiagnosticEvent::fromJSON(const nlohmann::json& object) {
    requireObject(object, "diagnostic event");
    const std::string recorded = requireString(object, "recordedAt");
    // A time that is present but unparseable becomes a JSONDecodingError carrying the rejected
    // text, so callers catch a single error type for any bad input.
    const auto recordedAt = parseISO8601(recorded);
    if (!recordedAt) throw JSONDecodingError("recordedAt: not an ISO 8601 date-time: " + recorded);
    return PrintApplicationDiagnosticEvent{*recordedAt,
                                           requireString(object, "name"),
                                           optionalString(object, "queueName"),
                                           optionalString(object, "submissionID"),
                                           optionalString(object, "jobID"),
                                           optionalString(object, "message"),
                                           requireStringMap(object, "fields")};
}

} // namespace zephrin
