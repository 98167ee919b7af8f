/*
 * Builds the router's full dependency set for tests. Each callback first names itself through
 * called() into one shared call list, then answers a fixed value built here. The audit, log and
 * metrics sinks and the pairing stub append what they receive to vectors behind one mutex. The
 * clock is a field read by both the support clock and diagnostics, so time moves only through
 * advance(). Every lambda captures this, so this object must outlive any router or copy of
 * dependencies built from it.
 */
#include "BridgeAPIRouterTestSupport.hpp"

namespace zephrin::bridge_api_test {

RecordingDependencies::RecordingDependencies() {
    using namespace std::chrono_literals;
    auto& d = dependencies;
    d.inputAdapter = {"/health"};
    d.support.configuration = {"BridgeAPISurface", "/health", "4", "4", 2};
    // Diagnostics read the same clock as support.now, so the times stored there follow advance()
    // too.
    d.support.diagnostics = BridgeAPIDiagnostics(d.support.configuration, {}, std::make_shared<BridgeAPIDiagnosticStore>(),
                                                 [this] { return now(); });
    d.support.now = [this] { return now(); };
    d.support.audit.record = [this](const BridgeAPIAuditEvent& event) {
        const MutexLock lock(mutex_);
        audits_.push_back(event);
    };
    d.support.logger.record = [this](const BridgeAPILogEvent& event) {
        const MutexLock lock(mutex_);
        logs_.push_back(event);
    };
    d.support.metrics.record = [this](const BridgeAPIMetricsEvent& event) {
        const MutexLock lock(mutex_);
        metrics_.push_back(event);
    };
    // The runtime started one hour before the reference time, so a health check at the unmoved
    // clock reports 3600 uptime seconds.
    d.runtime = {"1.2.0", referenceTime - 1h};
    // The full check throws invalidPairingToken for a missing or different header value.
    // mayAcceptPairingToken below makes the same comparison as a yes/no screen, recorded as
    // auth.screen so tests can tell the two apart.
    d.auth.validatePairingToken = [this](const HTTPRequest& request) {
        called("auth");
        if (request.headerValue("x-zephrin-bridge-token") != goodToken)
            throw PairingApplicationError(PairingApplicationError::Code::invalidPairingToken);
    };
    d.auth.mayAcceptPairingToken = [this](const HTTPRequest& request) {
        called("auth.screen");
        return request.headerValue("x-zephrin-bridge-token") == goodToken;
    };
    // called() takes the mutex itself, so it runs before this lambda locks; locking first would
    // take the same mutex twice.
    d.pairing.issueToken = [this](const PairingTokenIssueCommand& command) {
        called("pairing.issueToken");
        const MutexLock lock(mutex_);
        pairingCommands_.push_back(command);
        return PairingTokenIssueResult{std::string(64, 'f'), {}, 0};
    };
    // The recorded name says which way load was asked for, as snapshot(load) or snapshot(memory).
    d.pairingManagement.snapshot = [this](bool load) {
        called(std::string("pairingManagement.snapshot(") + (load ? "load" : "memory") + ")");
        return pairingSnapshot("111111", true);
    };
    d.pairingManagement.refreshCode = [this] {
        called("pairingManagement.refreshCode");
        return pairingSnapshot("222222", true);
    };
    d.pairingManagement.setNewPairingAllowed = [this](bool allowed) {
        called(std::string("pairingManagement.setNewPairingAllowed(") + (allowed ? "true" : "false") + ")");
        return pairingSnapshot("111111", allowed);
    };
    // An absent identifier is recorded as none and then throws missingPairedDeviceID, which the
    // tests expect as a 400 rejected request.
    d.pairingManagement.removeDevice = [this](const std::optional<std::string>& id) {
        called("pairingManagement.removeDevice(" + id.value_or("none") + ")");
        if (!id) throw PairingApplicationError(PairingApplicationError::Code::missingPairedDeviceID);
        return pairingSnapshot("111111", true);
    };
    d.pairingManagement.removeAllDevices = [this] {
        called("pairingManagement.removeAllDevices");
        return pairingSnapshot("111111", true);
    };
    // One printer, copied into each lambda below; its queue name equals knownQueue and its last
    // field is left empty.
    const BridgeLocalPrinterStatusItem office{"Office", "办公室", "EPSON", "idle", "generic", "喷墨", "USB", std::nullopt};
    d.localPrinters.snapshot = [this, office] {
        called("localPrinters.snapshot");
        return std::vector{office};
    };
    d.localPrinters.refresh = [this, office] {
        called("localPrinters.refresh");
        return std::vector{office};
    };
    d.localPrinters.refreshCapability = [this, office](const std::string& queue) {
        called("localPrinters.refreshCapability(" + queue + ")");
        return office;
    };
    // Only knownQueue exists, so any other name, such as Lab in the tests, is reported as unknown.
    d.queueDirectory.containsQueue = [](const std::string& queue) { return queue == knownQueue; };
    d.qualityCapability.payload = [this](const BridgeAPIQualityCapabilityRoute& route) {
        called("qualityCapability.payload(" + route.queueName + ")");
        return nlohmann::ordered_json{{"message", "ok"}, {"queue", route.queueName}};
    };
    d.jobs.status = [this](const BridgeAPIJobRouteIdentifiers& job) {
        called("jobs.status(" + job.queueName + "," + job.jobID + ")");
        return BridgeJobStatusSnapshot{BridgeJobState::queued, "排队中", std::nullopt, true, true, QueueStatus::idle,
                                       std::nullopt, std::nullopt, false, "job", "observed"};
    };
    // No tracked record, so job status answers fall back to their defaults for paper size and
    // copies.
    d.jobs.tracked = [this](const BridgeAPIJobRouteIdentifiers&) -> std::optional<TrackedBridgeJob> {
        called("jobs.tracked");
        return std::nullopt;
    };
    d.jobs.cancel = [this](const BridgeAPIJobRouteIdentifiers& job) { called("jobs.cancel(" + job.jobID + ")"); };
    // The renderer's own headers include a Content-Type, which tests expect to pass through beside
    // the route's own content type.
    d.raster.renderPWGRaster = [this](const HTTPRequest&) {
        called("raster.renderPWGRaster");
        return BridgeAPIRasterRenderResponse{"RaS2", {{"X-Zephrin-PWG-Width", "10"}, {"Content-Type", "text/plain"}}};
    };
    d.tickets.validate = [this](const HTTPRequest&) {
        called("tickets.validate");
        return BridgeAPITicketValidationPayload{"ok", "val-1", "sha256:a", "sha256:b", true, std::nullopt, referenceTime, {}, {}, {}};
    };
    d.submissions.submitImageBundle = [this](const HTTPRequest&) {
        called("submissions.submitImageBundle");
        return PrintSubmissionResult{"helper-1", "已提交", {}};
    };
}

// Every stub comes through here, so calls_ keeps the order in which the router invoked them.
void RecordingDependencies::called(std::string name) {
    const MutexLock lock(mutex_);
    calls_.push_back(std::move(name));
}

// Each accessor returns a copy made under the lock, so a test can read while server threads keep
// appending.
std::vector<std::string> RecordingDependencies::calls() const {
    const MutexLock lock(mutex_);
    return calls_;
}

std::vector<BridgeAPIAuditEvent> RecordingDependencies::audits() const {
    const MutexLock lock(mutex_);
    return audits_;
}

std::vector<BridgeAPILogEvent> RecordingDependencies::logs() const {
    const MutexLock lock(mutex_);
    return logs_;
}

std::vector<BridgeAPIMetricsEvent> RecordingDependencies::metrics() const {
    const MutexLock lock(mutex_);
    return metrics_;
}

std::vector<PairingTokenIssueCommand> RecordingDependencies::pairingCommands() const {
    const MutexLock lock(mutex_);
    return pairingCommands_;
}

// Only the recordings are emptied. The clock keeps its value and the diagnostics store keeps its
// events, so tests compare that store against a count taken beforehand.
void RecordingDependencies::clear() {
    const MutexLock lock(mutex_);
    calls_.clear();
    audits_.clear();
    logs_.clear();
    metrics_.clear();
    pairingCommands_.clear();
}

// by is not checked, so a negative value moves the clock back.
void RecordingDependencies::advance(std::chrono::milliseconds by) {
    const MutexLock lock(mutex_);
    now_ += by;
}

TimePoint RecordingDependencies::now() const {
    const MutexLock lock(mutex_);
    return now_;
}

HTTPRequest makeRequest(std::string method, std::string target, std::map<std::string, std::string> headers,
                        std::optional<std::string> clientAddress) {
    HTTPRequest request;
    request.method = std::move(method);
    // The target goes into path with its query still attached, leaving the router to split it.
    request.path = std::move(target);
    request.headers = std::move(headers);
    request.clientAddress = std::move(clientAddress);
    return request;
}

PairingManagementSnapshot pairingSnapshot(std::string code, bool allowed) {
    // The code expires 300 seconds after the reference time; there are no failed attempts and no
    // lock, and the device list is empty but marked as loaded.
    return PairingManagementSnapshot{std::move(code), referenceTime + std::chrono::seconds(300), 0, std::nullopt, allowed, {}, true};
}

} // namespace zephrin::bridge_api_test
