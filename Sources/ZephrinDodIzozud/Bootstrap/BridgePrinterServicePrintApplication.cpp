// The print application's side of the composition: its production support and the callbacks of
// the periodic queue scan.
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include "ZephrinDodIzozud/Bootstrap/PrintApplicationLogFormatter.hpp"

namespace zephrin {
namespace {

// A sink that formats each event into one line for the service's log while the service lives.
template <class Event>
std::function<void(const Event&)> lineSink(std::weak_ptr<BridgePrinterService> weak, std::string (*format)(const Event&)) {
    return [weak = std::move(weak), format](const Event& event) {
        if (const auto service = weak.lock()) service->logAsync(format(event));
    };
}

} // namespace

PrintApplicationSupport BridgePrinterService::makePrintApplicationSupport() {
    const std::weak_ptr<BridgePrinterService> weak = weak_from_this();
    return PrintApplicationSupport{{lineSink<PrintApplicationLogEvent>(weak, PrintApplicationLogFormatter::logLine)},
                                   {lineSink<PrintApplicationMetricsEvent>(weak, PrintApplicationLogFormatter::metricLine)},
                                   {lineSink<PrintApplicationAuditEvent>(weak, PrintApplicationLogFormatter::auditLine)},
                                   std::make_shared<PrintApplicationDiagnostics>(100),
                                   printApplicationRuntime_.now,
                                   PrintApplicationDiagnosticRedactionPolicy{80, 160}};
}

PrintApplicationQueueRefreshPort BridgePrinterService::makeQueueRefreshPort() {
    const std::weak_ptr<BridgePrinterService> weak = weak_from_this();
    PrintApplicationQueueRefreshPort port;
    port.resolveQueues = [weak]() -> std::vector<BridgeQueue> {
        const auto service = weak.lock();
        if (!service) return {};
        std::vector<BridgeQueue> queues;
        for (PrintSystemQueueIdentity& identity : service->cupsPrintSystem()->queueIdentities())
            queues.push_back({std::move(identity.queueName), std::move(identity.displayName), std::move(identity.modelName),
                              std::move(identity.deviceURI)});
        return queues;
    };
    port.updateQueueDirectory = [weak](const std::vector<BridgeQueue>& queues) {
        if (const auto service = weak.lock()) service->updateQueueDirectory(queues);
    };
    // Republishes only once start() has published, and only what changed.
    port.refreshLocalDiscoveryPublishing = [weak] {
        if (const auto service = weak.lock()) service->localDiscovery()->refreshLocalDiscoveryPublishing();
    };
    port.recordFailure = [weak](const std::string& description) {
        if (const auto service = weak.lock()) service->logAsync(PrintApplicationQueueRefreshPort::failureLine(description));
    };
    return port;
}

} // namespace zephrin
