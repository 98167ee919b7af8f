/*
 * Keeps a bounded ring of recent API request events and builds a snapshot of the route table, the
 * configuration's versions and that ring. It also converts the snapshot and its parts to and from
 * JSON. The diagnostics object holds the store through a shared_ptr, so every holder of that
 * pointer records into and reads the same ring. Decoding is strict: each required key must be
 * present with the right type, dates must be ISO 8601, and an unknown auth requirement throws
 * JSONDecodingError.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIDiagnostics.hpp"

#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"

namespace zephrin {

namespace {

using namespace json_decoding;

// The indentation for exportPackageData, in spaces per nesting level.
constexpr int exportIndentation = 2;

// Reads the key's string and parses it. A text that is not an ISO 8601 date throws, naming the
// key.
std::chrono::system_clock::time_point requireDate(const nlohmann::json& object, std::string_view key) {
    const auto date = parseISO8601(requireString(object, key));
    if (!date) throw JSONDecodingError("\"" + std::string(key) + "\": not an ISO 8601 date");
    return *date;
}

// Returns a reference into object, valid only as long as object lives. A value that is present but
// not an array throws.
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& value = requireValue(object, key);
    if (!value.is_array()) throw JSONDecodingError("\"" + std::string(key) + "\": not an array");
    return value;
}

} // namespace

// The event is taken by value and moved in. The ring is trimmed from the front after the push, so
// the newest capacity_ events remain.
void BridgeAPIDiagnosticStore::record(BridgeAPIDiagnosticRequestEvent event) {
    const MutexLock lock(mutex_);
    events_.push_back(std::move(event));
    while (events_.size() > capacity_) events_.pop_front();
}

// Copies under the lock, oldest first.
std::vector<BridgeAPIDiagnosticRequestEvent> BridgeAPIDiagnosticStore::events() const {
    const MutexLock lock(mutex_);
    return {events_.begin(), events_.end()};
}

// An empty configuration (empty strings, statusSchemaVersion 0) and a store of its own that no
// other holder shares. The clock is left to its default.
BridgeAPIDiagnostics::BridgeAPIDiagnostics()
    : BridgeAPIDiagnostics({}, {}, std::make_shared<BridgeAPIDiagnosticStore>()) {}

BridgeAPIDiagnostics::BridgeAPIDiagnostics(BridgeAPIConfiguration configuration, BridgeAPIAuthPolicy authPolicy,
                                           std::shared_ptr<BridgeAPIDiagnosticStore> store, WallClock now)
    : configuration_(std::move(configuration)), authPolicy_(authPolicy), store_(std::move(store)), now_(std::move(now)) {}

// Routes are listed in the order diagnosticSpecs gives them. routeCount is taken from the filled
// list, so in a built snapshot it always equals the number of routes. The clock is read once, for
// generatedAt.
BridgeAPIDiagnosticsSnapshot BridgeAPIDiagnostics::snapshot() const {
    BridgeAPIDiagnosticsSnapshot snapshot;
    for (const BridgeAPIRouteSpec& route : BridgeAPIRouteRegistry::diagnosticSpecs())
        snapshot.routes.push_back({std::string(rawValue(route.key)), std::string(route.method), std::string(route.pathPattern),
                                   route.authRequirement});
    snapshot.diagnosticSchemaVersion = std::string(BridgeAPIDiagnosticsSnapshot::schemaVersion);
    snapshot.generatedAt = now_();
    snapshot.moduleName = configuration_.moduleName;
    snapshot.routeSchemaVersion = configuration_.routeSchemaVersion;
    snapshot.authPolicyVersion = configuration_.authPolicyVersion;
    snapshot.statusSchemaVersion = configuration_.statusSchemaVersion;
    snapshot.routeCount = static_cast<std::int64_t>(snapshot.routes.size());
    snapshot.recentRequests = store_->events();
    return snapshot;
}

// escapeJSONSlashes runs on the fully dumped text, so it covers every string in the export.
std::string BridgeAPIDiagnostics::exportPackageData() const {
    // nlohmann::json keeps its keys sorted, which is the export's order.
    return escapeJSONSlashes(nlohmann::json(snapshot()).dump(exportIndentation));
}

// submissionID and reasonCode are left out when empty instead of written as null. from_json reads
// them back as optional, so their absence survives a round trip.
void to_json(nlohmann::json& json, const BridgeAPIDiagnosticRequestEvent& event) {
    json = {
        {"capturedAt", formatISO8601(event.capturedAt)},
        {"requestID", event.requestID},
        {"routeName", event.routeName},
        {"method", event.method},
        {"statusCode", event.statusCode},
        {"durationMilliseconds", event.durationMilliseconds},
        {"requestBodyBytes", event.requestBodyBytes},
        {"responseBodyBytes", event.responseBodyBytes},
    };
    if (event.submissionID) json["submissionID"] = *event.submissionID;
    if (event.reasonCode) json["reasonCode"] = *event.reasonCode;
}

// A statusCode outside 0 to 999 throws. For example, 1000 fails even though it fits in an int.
void from_json(const nlohmann::json& json, BridgeAPIDiagnosticRequestEvent& event) {
    requireObject(json, "diagnostic request event");
    event.capturedAt = requireDate(json, "capturedAt");
    event.requestID = requireString(json, "requestID");
    event.submissionID = optionalString(json, "submissionID");
    event.routeName = requireString(json, "routeName");
    event.method = requireString(json, "method");
    event.statusCode = static_cast<int>(asIntegerInRange(requireValue(json, "statusCode"), "statusCode", 0, 999));
    event.reasonCode = optionalString(json, "reasonCode");
    event.durationMilliseconds = requireDouble(json, "durationMilliseconds");
    event.requestBodyBytes = requireInt64(json, "requestBodyBytes");
    event.responseBodyBytes = requireInt64(json, "responseBodyBytes");
}

// The auth requirement is written as its raw-value string, which from_json maps back.
void to_json(nlohmann::json& json, const BridgeAPIRouteDiagnostic& route) {
    json = {
        {"name", route.name},
        {"method", route.method},
        {"pathPattern", route.pathPattern},
        {"authRequirement", std::string(rawValue(route.authRequirement))},
    };
}

// A requirement string with no matching enumerator throws JSONDecodingError instead of taking a
// default.
void from_json(const nlohmann::json& json, BridgeAPIRouteDiagnostic& route) {
    requireObject(json, "route diagnostic");
    route.name = requireString(json, "name");
    route.method = requireString(json, "method");
    route.pathPattern = requireString(json, "pathPattern");
    const auto requirement = bridgeAPIAuthRequirementFromRawValue(requireString(json, "authRequirement"));
    if (!requirement) throw JSONDecodingError("\"authRequirement\": unknown requirement");
    route.authRequirement = *requirement;
}

// routes and recentRequests are converted element by element through the to_json overloads above.
void to_json(nlohmann::json& json, const BridgeAPIDiagnosticsSnapshot& snapshot) {
    json = {
        {"diagnosticSchemaVersion", snapshot.diagnosticSchemaVersion},
        {"generatedAt", formatISO8601(snapshot.generatedAt)},
        {"moduleName", snapshot.moduleName},
        {"routeSchemaVersion", snapshot.routeSchemaVersion},
        {"authPolicyVersion", snapshot.authPolicyVersion},
        {"statusSchemaVersion", snapshot.statusSchemaVersion},
        {"routeCount", snapshot.routeCount},
        {"routes", snapshot.routes},
        {"recentRequests", snapshot.recentRequests},
    };
}

// routeCount is taken as written and is not checked against the length of routes.
void from_json(const nlohmann::json& json, BridgeAPIDiagnosticsSnapshot& snapshot) {
    requireObject(json, "API diagnostics");
    snapshot.diagnosticSchemaVersion = requireString(json, "diagnosticSchemaVersion");
    snapshot.generatedAt = requireDate(json, "generatedAt");
    snapshot.moduleName = requireString(json, "moduleName");
    snapshot.routeSchemaVersion = requireString(json, "routeSchemaVersion");
    snapshot.authPolicyVersion = requireString(json, "authPolicyVersion");
    snapshot.statusSchemaVersion = requireInt64(json, "statusSchemaVersion");
    snapshot.routeCount = requireInt64(json, "routeCount");
    // Each element is decoded through its from_json. One bad element throws, and the whole
    // snapshot fails to decode.
    snapshot.routes = requireArray(json, "routes").get<std::vector<BridgeAPIRouteDiagnostic>>();
    snapshot.recentRequests = requireArray(json, "recentRequests").get<std::vector<BridgeAPIDiagnosticRequestEvent>>();
}

} // namespace zephrin
