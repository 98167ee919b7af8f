// The bridge API's short memory: the newest 100 answered requests, and their export with the route
// table and the API's versions as the document "bridge-api-diagnostics.v1". Nothing is written to
// disk. BridgeAPIDiagnosticStore is shared by every request thread (one lock, held only to append or
// copy); BridgeAPIDiagnostics is a value whose copies share one store.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIConfiguration.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRouteRegistry.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeAPIDiagnosticRequestEvent {
    std::chrono::system_clock::time_point capturedAt;
    std::string requestID;
    std::optional<std::string> submissionID;
    std::string routeName;
    std::string method;
    int statusCode = 0;
    std::optional<std::string> reasonCode;
    double durationMilliseconds = 0;
    std::int64_t requestBodyBytes = 0;
    std::int64_t responseBodyBytes = 0;

    friend bool operator==(const BridgeAPIDiagnosticRequestEvent&, const BridgeAPIDiagnosticRequestEvent&) = default;
};

class BridgeAPIDiagnosticStore {
public:
    static constexpr std::size_t defaultCapacity = 100;

    explicit BridgeAPIDiagnosticStore(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}
    BridgeAPIDiagnosticStore(const BridgeAPIDiagnosticStore&) = delete;
    BridgeAPIDiagnosticStore& operator=(const BridgeAPIDiagnosticStore&) = delete;

    // Appends event, dropping the oldest beyond the capacity.
    void record(BridgeAPIDiagnosticRequestEvent event) ZEPHRIN_EXCLUDES(mutex_);
    // The events held, oldest first.
    std::vector<BridgeAPIDiagnosticRequestEvent> events() const ZEPHRIN_EXCLUDES(mutex_);

private:
    const std::size_t capacity_;
    mutable Mutex mutex_;
    std::deque<BridgeAPIDiagnosticRequestEvent> events_ ZEPHRIN_GUARDED_BY(mutex_);
};

struct BridgeAPIRouteDiagnostic {
    std::string name;
    std::string method;
    std::string pathPattern;
    BridgeAPIAuthRequirement authRequirement = BridgeAPIAuthRequirement::publicEndpoint;

    friend bool operator==(const BridgeAPIRouteDiagnostic&, const BridgeAPIRouteDiagnostic&) = default;
};

struct BridgeAPIDiagnosticsSnapshot {
    static constexpr std::string_view schemaVersion = "bridge-api-diagnostics.v1";

    std::string diagnosticSchemaVersion;
    std::chrono::system_clock::time_point generatedAt;
    std::string moduleName;
    std::string routeSchemaVersion;
    std::string authPolicyVersion;
    std::int64_t statusSchemaVersion = 0;
    std::int64_t routeCount = 0;
    std::vector<BridgeAPIRouteDiagnostic> routes;
    std::vector<BridgeAPIDiagnosticRequestEvent> recentRequests;

    friend bool operator==(const BridgeAPIDiagnosticsSnapshot&, const BridgeAPIDiagnosticsSnapshot&) = default;
};

class BridgeAPIDiagnostics {
public:
    // An empty configuration over a new store of the default capacity.
    BridgeAPIDiagnostics();
    // Requires: store is set.
    BridgeAPIDiagnostics(BridgeAPIConfiguration configuration, BridgeAPIAuthPolicy authPolicy,
                         std::shared_ptr<BridgeAPIDiagnosticStore> store, WallClock now = systemWallClock());

    const BridgeAPIConfiguration& configuration() const { return configuration_; }
    const BridgeAPIAuthPolicy& authPolicy() const { return authPolicy_; }
    BridgeAPIDiagnosticStore& store() const { return *store_; }

    // The route table, the versions and a copy of the store's events, stamped with the clock.
    BridgeAPIDiagnosticsSnapshot snapshot() const;
    // The snapshot as pretty-printed JSON with sorted keys, ISO 8601 dates and "/" written "\/".
    // Throws nlohmann::json::exception when a text cannot be encoded (not UTF-8).
    std::string exportPackageData() const;

private:
    BridgeAPIConfiguration configuration_;
    BridgeAPIAuthPolicy authPolicy_;
    std::shared_ptr<BridgeAPIDiagnosticStore> store_;
    WallClock now_;
};

// JSON forms with keys equal to the field names; absent optional fields are left out. Reading
// throws JSONDecodingError on a missing, mistyped or out-of-range value.
void to_json(nlohmann::json& json, const BridgeAPIDiagnosticRequestEvent& event);
void from_json(const nlohmann::json& json, BridgeAPIDiagnosticRequestEvent& event);
void to_json(nlohmann::json& json, const BridgeAPIRouteDiagnostic& route);
void from_json(const nlohmann::json& json, BridgeAPIRouteDiagnostic& route);
void to_json(nlohmann::json& json, const BridgeAPIDiagnosticsSnapshot& snapshot);
void from_json(const nlohmann::json& json, BridgeAPIDiagnosticsSnapshot& snapshot);

} // namespace zephrin
