// The JSON bodies of the bridge API's own replies, each a small record written with a fixed set of
// keys in a fixed order (compact, "/" written "\/", times as ISO 8601 UTC seconds), and the two
// reply rules: encodable payloads through HTTPResponse::json, dictionary payloads checked first.
// Optional values are written "" or 0, never null. Plain values; safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobStatusSnapshot.hpp"
#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingManagementSnapshot.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSubmissionResult.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIConfiguration.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace zephrin {

namespace BridgeAPITimestampFormatter {
// "2026-03-01T08:05:09Z": UTC, whole seconds, the fraction dropped.
std::string string(std::chrono::system_clock::time_point time);
} // namespace BridgeAPITimestampFormatter

struct BridgeAPIHealthPayload {
    std::string version;
    std::chrono::system_clock::time_point startedAt;
    BridgeAPIConfiguration configuration;
    std::chrono::system_clock::time_point encodedAt;  // the uptime is counted to this moment
};

struct BridgeAPIPairingTokenPayload {
    std::string token;
};

struct BridgeAPIPairedDevicePayload {
    PairedDeviceSnapshot device;
};

struct BridgeAPIPairingManagementPayload {
    PairingManagementSnapshot snapshot;
};

struct BridgeAPIJobStatusPayload {
    std::string queueName;
    std::string jobID;
    BridgeJobStatusSnapshot snapshot;
    std::optional<TrackedBridgeJob> tracked;  // none: every tracked value written empty
    std::chrono::system_clock::time_point encodedAt;  // written as "updated_at"
};

struct BridgeAPICancelAcceptedPayload {
    static constexpr std::string_view message = "已请求 Mac 取消当前打印任务。";

    std::string queueName;
    std::string jobID;
};

struct BridgeAPIErrorPayload {
    BridgeAPIErrorMapping mapping;
};

// A resolved and validated ticket as the resolve-ticket route answers it; the print application's
// ticket validation gives these values.
struct BridgeAPITicketValidationPayload {
    std::string message;
    std::string validationID;
    std::string requestedTicketHash;
    std::string resolvedTicketHash;
    bool canSubmit = false;
    std::optional<std::string> reasonCode;
    std::chrono::system_clock::time_point expiresAt;
    BridgeAppliedPrintTicket appliedTicket;
    std::map<std::string, std::string> appliedTicketValues;
    std::map<std::string, std::string> cupsValidation;

    // The ten entries of the reply, in the reply's order.
    nlohmann::ordered_json jsonObject() const;
};

// An accepted image-bundle submission.
struct BridgeAPISubmissionAcceptedPayload {
    PrintSubmissionResult result;

    // "jobID", "message" and the applied ticket's canonical dictionary.
    nlohmann::ordered_json jsonObject() const;
};

// A rendered PWG raster document (mapped from its file) and the renderer's response headers, answered
// unchanged.
struct BridgeAPIRasterRenderResponse {
    HTTPBody data;
    std::map<std::string, std::string> headers;
};

void to_json(nlohmann::ordered_json& json, const BridgeAPIHealthPayload& payload);
void to_json(nlohmann::ordered_json& json, const BridgeAPIPairingTokenPayload& payload);
void to_json(nlohmann::ordered_json& json, const BridgeAPIPairedDevicePayload& payload);
void to_json(nlohmann::ordered_json& json, const BridgeAPIPairingManagementPayload& payload);
void to_json(nlohmann::ordered_json& json, const BridgeAPIJobStatusPayload& payload);
void to_json(nlohmann::ordered_json& json, const BridgeAPICancelAcceptedPayload& payload);
void to_json(nlohmann::ordered_json& json, const BridgeAPIErrorPayload& payload);

namespace BridgeAPIResponseMapper {

// A dictionary payload answered with status: a JSON object whose numbers are all finite, written
// compact with "/" escaped; anything else (not an object, NaN or infinity anywhere, text that is
// not UTF-8) gives HTTPResponse::serializationFailure() instead.
HTTPResponse dictionaryResponse(int statusCode, const nlohmann::ordered_json& dictionary);

// The JSON error reply of a mapping: its status and {"message", "reason_code"}.
HTTPResponse errorResponse(const BridgeAPIErrorMapping& mapping);

} // namespace BridgeAPIResponseMapper

} // namespace zephrin
