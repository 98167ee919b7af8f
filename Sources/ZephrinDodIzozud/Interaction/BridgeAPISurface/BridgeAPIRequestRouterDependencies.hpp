// The one record through which the bridge API reaches the rest of the service: the route parser,
// the API's support (configuration, clock, log, diagnostics, metrics, audit), the runtime values of
// the health reply, and the callbacks into pairing, the print application, the interop coordinator,
// the raster renderer and the job tracker. The service fills it once; the router and the route
// handler only read it. A callback that fails throws; callbacks are called from the pools' threads,
// several at once, and must be safe for that.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobStatusSnapshot.hpp"
#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"
#include "ZephrinBridgeShared/BridgeLocalPrinterStatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitResponse.hpp"
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingManagementSnapshot.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingTokenIssueCommand.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIConfiguration.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIDiagnostics.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIInputAdapter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestEvents.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIResponsePayload.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRoute.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

struct BridgeAPIRequestRouterDependencies {
    struct Support {
        BridgeAPIConfiguration configuration;
        BridgeAPILogger logger;
        BridgeAPIDiagnostics diagnostics;
        BridgeAPIMetricsRecorder metrics;
        BridgeAPIAuditSink audit;
        // Every time the API reads: durations, uptime, reply dates.
        WallClock now = systemWallClock();
    };

    // Fixed for the life of the router.
    struct Runtime {
        std::string version;
        std::chrono::system_clock::time_point startedAt;
    };

    struct Auth {
        // Throws when the request's bridge token is refused.
        std::function<void(const HTTPRequest&)> validatePairingToken;
        // False when the request's bridge token is surely refused, judged quickly from memory, without
        // I/O or waiting; it screens requests before their body is read. Throws, as validatePairingToken
        // does, when no answer can be had (the service is gone), and what it throws answers the head as
        // the full check's error would. Empty: every head goes on.
        std::function<bool(const HTTPRequest&)> mayAcceptPairingToken;
    };

    struct PrintTaskInterop {
        using ValidationResponse = AppHelperPrintSubmissionContract::ValidationResponse;
        using UploadUnitResponse = AppHelperPrintSubmissionContract::UploadUnitResponse;
        using SubmissionResponse = AppHelperPrintSubmissionContract::SubmissionResponse;
        using StatusResponse = AppHelperPrintSubmissionContract::StatusResponse;
        using CancellationResponse = AppHelperPrintSubmissionContract::CancellationResponse;

        std::function<ValidationResponse(const HTTPRequest&)> validate;
        std::function<UploadUnitResponse(const HTTPRequest&)> upload;
        std::function<SubmissionResponse(const HTTPRequest&)> submit;
        std::function<StatusResponse(const HTTPRequest&)> status;
        std::function<CancellationResponse(const HTTPRequest&)> cancel;
        // The server's body limit, from which the hello's limits follow.
        std::int64_t maximumRequestBytes = 0;
    };

    struct Pairing {
        std::function<PairingTokenIssueResult(const PairingTokenIssueCommand&)> issueToken;
    };

    struct PairingManagement {
        std::function<PairingManagementSnapshot(bool loadDevices)> snapshot;
        std::function<PairingManagementSnapshot()> refreshCode;
        std::function<PairingManagementSnapshot(bool allowed)> setNewPairingAllowed;
        std::function<PairingManagementSnapshot(const std::optional<std::string>& deviceID)> removeDevice;
        std::function<PairingManagementSnapshot()> removeAllDevices;
    };

    struct LocalPrinters {
        std::function<std::vector<BridgeLocalPrinterStatusItem>()> snapshot;
        std::function<std::vector<BridgeLocalPrinterStatusItem>()> refresh;
        std::function<BridgeLocalPrinterStatusItem(const std::string& queueName)> refreshCapability;
    };

    struct QueueDirectory {
        // Never throws.
        std::function<bool(const std::string& queueName)> containsQueue;
    };

    struct QualityCapability {
        // The capability document of the route's queue in its dictionary form. Never throws.
        std::function<nlohmann::ordered_json(const BridgeAPIQualityCapabilityRoute&)> payload;
    };

    struct Jobs {
        std::function<BridgeJobStatusSnapshot(const BridgeAPIJobRouteIdentifiers&)> status;
        // Never throws.
        std::function<std::optional<TrackedBridgeJob>(const BridgeAPIJobRouteIdentifiers&)> tracked;
        std::function<void(const BridgeAPIJobRouteIdentifiers&)> cancel;
    };

    struct Raster {
        std::function<BridgeAPIRasterRenderResponse(const HTTPRequest&)> renderPWGRaster;
    };

    struct Tickets {
        std::function<BridgeAPITicketValidationPayload(const HTTPRequest&)> validate;
    };

    struct Submissions {
        std::function<PrintSubmissionResult(const HTTPRequest&)> submitImageBundle;
    };

    BridgeAPIInputAdapter inputAdapter;
    BridgeAPIAuthPolicy authPolicy;
    Support support;
    Runtime runtime;
    Auth auth;
    PrintTaskInterop printTaskInterop;
    Pairing pairing;
    PairingManagement pairingManagement;
    LocalPrinters localPrinters;
    QueueDirectory queueDirectory;
    QualityCapability qualityCapability;
    Jobs jobs;
    Raster raster;
    Tickets tickets;
    Submissions submissions;
};

} // namespace zephrin
