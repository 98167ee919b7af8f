// Dependencies of the bridge API router for tests: every callback is a stub that records its call
// and answers a fixed value, the sinks keep their events, and the clock moves only when told.
// Stubs may be replaced one by one. Safe to use from the pool threads of a running server.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouter.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace zephrin::bridge_api_test {

using TimePoint = std::chrono::system_clock::time_point;

// 2026-03-01 08:05:09 UTC.
inline const TimePoint referenceTime = TimePoint(std::chrono::seconds(1772352309));
inline constexpr std::string_view goodToken = "good-token";
inline constexpr std::string_view knownQueue = "Office";

class RecordingDependencies {
public:
    RecordingDependencies();

    BridgeAPIRequestRouter::Dependencies dependencies;

    // The callbacks called so far, as "jobs.status" or "pairingManagement.removeDevice(ana)".
    std::vector<std::string> calls() const;
    std::vector<BridgeAPIAuditEvent> audits() const;
    std::vector<BridgeAPILogEvent> logs() const;
    std::vector<BridgeAPIMetricsEvent> metrics() const;
    std::vector<PairingTokenIssueCommand> pairingCommands() const;
    void clear();

    void advance(std::chrono::milliseconds by);
    TimePoint now() const;

private:
    void called(std::string name);

    mutable Mutex mutex_;
    TimePoint now_ ZEPHRIN_GUARDED_BY(mutex_) = referenceTime;
    std::vector<std::string> calls_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<BridgeAPIAuditEvent> audits_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<BridgeAPILogEvent> logs_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<BridgeAPIMetricsEvent> metrics_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<PairingTokenIssueCommand> pairingCommands_ ZEPHRIN_GUARDED_BY(mutex_);
};

// A request from clientAddress with the given headers (names as sent).
HTTPRequest makeRequest(std::string method, std::string target, std::map<std::string, std::string> headers = {},
                        std::optional<std::string> clientAddress = "127.0.0.1");

// A pairing snapshot with code and the new-pairing flag.
PairingManagementSnapshot pairingSnapshot(std::string code, bool allowed);

} // namespace zephrin::bridge_api_test
