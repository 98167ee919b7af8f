/*
 * Writes the bridge API's own reply bodies as nlohmann ordered JSON and turns JSON dictionaries
 * into HTTP replies. Each to_json first resets its target to an empty object and then inserts keys
 * one by one, so the written key order is exactly the order of the statements. A missing optional
 * becomes "" or 0 rather than null. dictionaryResponse screens a dictionary before writing it and
 * replaces anything it cannot write with HTTPResponse::serializationFailure(). errorResponse sends
 * a mapping through HTTPResponse::json, which uses the BridgeAPIErrorPayload to_json below.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIResponsePayload.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIDiagnostics.hpp"

#include <cmath>

namespace zephrin {

namespace {

namespace Key = BridgeAPIConstants::ResponsePayload;
namespace Value = BridgeAPIConstants::ResponseValue;
using OrderedJSON = nlohmann::ordered_json;

// The key constants are string views. Each one is copied into a std::string to index the ordered
// JSON.
std::string key(std::string_view name) { return std::string(name); }

// True when every number inside value is finite: NaN and infinity have no JSON form.
bool holdsOnlyFiniteNumbers(const OrderedJSON& value) {
    // Only floating-point numbers can be non-finite; integers, strings, booleans and null always
    // pass.
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    // Iterating an object yields its values, so arrays and objects are both searched to any depth.
    if (value.is_structured())
        for (const auto& element : value)
            if (!holdsOnlyFiniteNumbers(element)) return false;
    return true;
}

} // namespace

std::string BridgeAPITimestampFormatter::string(std::chrono::system_clock::time_point time) { return formatISO8601(time); }

void to_json(OrderedJSON& json, const BridgeAPIHealthPayload& payload) {
    // duration_cast truncates toward zero: 90.7 seconds between startedAt and encodedAt is written
    // as 90.
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(payload.encodedAt - payload.startedAt);
    // Assigning an empty object discards whatever the target held, so only the keys below appear,
    // in this order.
    json = OrderedJSON::object();
    json[key(Key::message)] = Value::ok;
    json[key(Key::version)] = payload.version;
    json[key(Key::protocolVersion)] = BridgeAPIConstants::ProtocolVersion::v1;
    json[key(Key::helperPlatform)] = BridgeAPIConstants::HelperPlatform::macOS;
    json[key(Key::capabilities)] = BridgeAPIConstants::Capability::localHelperV1;
    json[key(Key::routeSchemaVersion)] = payload.configuration.routeSchemaVersion;
    json[key(Key::authPolicyVersion)] = payload.configuration.authPolicyVersion;
    json[key(Key::statusSchemaVersion)] = payload.configuration.statusSchemaVersion;
    json[key(Key::diagnosticSchemaVersion)] = BridgeAPIDiagnosticsSnapshot::schemaVersion;
    json[key(Key::uptimeSeconds)] = uptime.count();
    json[key(Key::auth)] = Value::tokenAuth;
}

void to_json(OrderedJSON& json, const BridgeAPIPairingTokenPayload& payload) {
    json = OrderedJSON::object();
    json[key(Key::message)] = Value::paired;
    json[key(Key::protocolVersion)] = BridgeAPIConstants::ProtocolVersion::v1;
    json[key(Key::auth)] = Value::tokenAuth;
    json[key(Key::tokenType)] = Value::bearer;
    json[key(Key::pairingToken)] = payload.token;
    // Always written as 0.
    json[key(Key::expiresInSeconds)] = 0;
}

void to_json(OrderedJSON& json, const BridgeAPIPairedDevicePayload& payload) {
    json = OrderedJSON::object();
    json[key(Key::deviceID)] = payload.device.deviceID;
    json[key(Key::deviceName)] = payload.device.deviceName;
    // A device with no known client address is written with "".
    json[key(Key::clientAddress)] = payload.device.clientAddress.value_or("");
    json[key(Key::pairedAt)] = BridgeAPITimestampFormatter::string(payload.device.pairedAt);
    json[key(Key::lastSeenAt)] = BridgeAPITimestampFormatter::string(payload.device.lastSeenAt);
}

void to_json(OrderedJSON& json, const BridgeAPIPairingManagementPayload& payload) {
    const PairingManagementSnapshot& snapshot = payload.snapshot;
    OrderedJSON devices = OrderedJSON::array();
    // Each device converts through the BridgeAPIPairedDevicePayload to_json above, so every entry
    // has the same five keys.
    for (const PairedDeviceSnapshot& device : snapshot.pairedDevices) devices.push_back(BridgeAPIPairedDevicePayload{device});
    json = OrderedJSON::object();
    json[key(Key::message)] = Value::ok;
    json[key(Key::pairingCode)] = snapshot.displayCode;
    json[key(Key::pairingCodeExpiresAt)] = BridgeAPITimestampFormatter::string(snapshot.codeExpiresAt);
    json[key(Key::pairingAllowed)] = snapshot.isPairingAllowed;
    json[key(Key::failedAttempts)] = snapshot.failedAttempts;
    // A code that is not locked is written "" rather than null.
    json[key(Key::lockedUntil)] = snapshot.lockedUntil ? BridgeAPITimestampFormatter::string(*snapshot.lockedUntil) : "";
    json[key(Key::pairedDevicesLoaded)] = snapshot.pairedDevicesLoaded;
    json[key(Key::deviceCount)] = snapshot.pairedDevices.size();
    json[key(Key::pairedDevices)] = std::move(devices);
}

void to_json(OrderedJSON& json, const BridgeAPIJobStatusPayload& payload) {
    const BridgeJobStatusSnapshot& snapshot = payload.snapshot;
    // A null pointer stands for "no tracked job". The two lambdas then give "" or 0 for every
    // tracked field, and they do the same for a tracked job whose field is unset.
    const TrackedBridgeJob* tracked = payload.tracked ? &*payload.tracked : nullptr;
    const auto trackedText = [&](const std::optional<std::string> TrackedBridgeJob::*field) {
        return tracked ? (tracked->*field).value_or("") : std::string();
    };
    const auto trackedCount = [&](const std::optional<std::int64_t> TrackedBridgeJob::*field) {
        return tracked ? (tracked->*field).value_or(0) : std::int64_t{0};
    };
    json = OrderedJSON::object();
    json[key(Key::jobID)] = payload.jobID;
    json[key(Key::queue)] = payload.queueName;
    json[key(Key::state)] = rawValue(snapshot.state);
    json[key(Key::message)] = snapshot.message;
    json[key(Key::reasonCode)] = snapshot.reasonCode.value_or("");
    json[key(Key::recoverable)] = snapshot.recoverable;
    json[key(Key::canAutoResume)] = snapshot.canAutoResume;
    json[key(Key::queueStatus)] = rawValue(snapshot.queueStatus);
    // An unknown page count and a count of zero are both written as 0.
    json[key(Key::completedPages)] = snapshot.completedPages.value_or(0);
    json[key(Key::totalPages)] = snapshot.totalPages.value_or(0);
    json[key(Key::progressGranularity)] = snapshot.progressGranularity;
    json[key(Key::progressConfidence)] = snapshot.progressConfidence;
    json[key(Key::observedInCUPS)] = snapshot.observedInCUPS;
    json[key(Key::paperSize)] = trackedText(&TrackedBridgeJob::paperSize);
    json[key(Key::paperType)] = trackedText(&TrackedBridgeJob::paperType);
    json[key(Key::printQuality)] = trackedText(&TrackedBridgeJob::printQuality);
    json[key(Key::copies)] = trackedCount(&TrackedBridgeJob::copies);
    json[key(Key::payloadBytes)] = trackedCount(&TrackedBridgeJob::payloadBytes);
    json[key(Key::payloadFingerprint)] = trackedText(&TrackedBridgeJob::payloadFingerprint);
    json[key(Key::configVersion)] = trackedText(&TrackedBridgeJob::configVersion);
    json[key(Key::statusSchema)] = BridgeAPIWireConstants::Fallback::statusSchema();
    // The timestamp is the encoding moment, not a time taken from the snapshot.
    json[key(Key::updatedAt)] = BridgeAPITimestampFormatter::string(payload.encodedAt);
}

void to_json(OrderedJSON& json, const BridgeAPICancelAcceptedPayload& payload) {
    json = OrderedJSON::object();
    json[key(Key::jobID)] = payload.jobID;
    json[key(Key::queue)] = payload.queueName;
    // The message is the same fixed text for every accepted cancellation.
    json[key(Key::message)] = BridgeAPICancelAcceptedPayload::message;
}

void to_json(OrderedJSON& json, const BridgeAPIErrorPayload& payload) {
    json = OrderedJSON::object();
    json[key(Key::message)] = payload.mapping.message;
    json[key(Key::reasonCode)] = BridgeAPIConstants::rawValue(payload.mapping.errorCode);
}

// The two string maps become JSON objects with string keys. The applied ticket is written as its
// canonical payload.
OrderedJSON BridgeAPITicketValidationPayload::jsonObject() const {
    OrderedJSON json = OrderedJSON::object();
    json[key(Key::message)] = message;
    json[key(Key::validationID)] = validationID;
    json[key(Key::requestedTicketHash)] = requestedTicketHash;
    json[key(Key::resolvedTicketHash)] = resolvedTicketHash;
    json[key(Key::canSubmit)] = canSubmit;
    json[key(Key::reasonCode)] = reasonCode.value_or("");
    json[key(Key::expiresAt)] = BridgeAPITimestampFormatter::string(expiresAt);
    json[key(Key::appliedTicket)] = appliedTicket.canonicalPayload();
    json[key(Key::appliedTicketValues)] = appliedTicketValues;
    json[key(Key::cupsValidation)] = cupsValidation;
    return json;
}

OrderedJSON BridgeAPISubmissionAcceptedPayload::jsonObject() const {
    OrderedJSON json = OrderedJSON::object();
    json[key(Key::jobID)] = result.jobID;
    json[key(Key::message)] = result.message;
    json[key(Key::appliedTicket)] = result.appliedTicket.canonicalPayload();
    return json;
}

HTTPResponse BridgeAPIResponseMapper::dictionaryResponse(int statusCode, const OrderedJSON& dictionary) {
    // The checks run before writing, so a non-object or a non-finite number never reaches
    // writeJSON.
    if (!dictionary.is_object() || !holdsOnlyFiniteNumbers(dictionary)) return HTTPResponse::serializationFailure();
    try {
        return HTTPResponse{statusCode, std::string(HTTPResponse::jsonContentType), writeJSON(dictionary), {}};
    } catch (const std::exception&) {
        return HTTPResponse::serializationFailure();
    }
}

// The body comes from the BridgeAPIErrorPayload to_json above: the mapping's message and its raw
// error code under reason_code.
HTTPResponse BridgeAPIResponseMapper::errorResponse(const BridgeAPIErrorMapping& mapping) {
    return HTTPResponse::json(mapping.statusCode, BridgeAPIErrorPayload{mapping});
}

} // namespace zephrin
