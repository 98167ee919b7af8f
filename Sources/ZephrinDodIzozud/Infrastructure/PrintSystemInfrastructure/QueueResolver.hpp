// Decides which CUPS queues the service offers, in which order and under which names: one pinned
// queue from the configuration, or the queues discovered from `lpstat -t`, CUPS and the
// physical-printer evidence. Holds only what it was built with; one resolution runs on the calling
// thread and blocks it. Separate instances may resolve at the same time.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZephrinDodIzozud/BridgeKernel/Configuration/BridgeConfig.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueQueries.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceCollector.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueDiscoveryEvidence.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin {

class QueueResolver {
public:
    static constexpr const char* lpstatPath = "/usr/bin/lpstat";

    // Writes one whole line; the service writes straight to standard output.
    using LineWriter = std::function<void(const std::string& line)>;
    static void writeToStandardOutput(const std::string& line);

    QueueResolver(CUPSQueueQueries cupsClient, PhysicalPrinterEvidenceCollector physicalEvidenceCollector,
                  InfrastructureSupport support, std::string lpstatToolPath = lpstatPath,
                  LineWriter discoveryLineWriter = writeToStandardOutput);
    QueueResolver(const QueueResolver&) = delete;
    QueueResolver& operator=(const QueueResolver&) = delete;

    // With a configured queue name (not blank): exactly that queue, its device address from lpstat
    // when lpstat knows it (an lpstat failure is recorded, not thrown). Otherwise the visible
    // discovered queues, best first, after writing the discovery line. Throws the command runner's
    // error when lpstat cannot be run or fails in discovery mode; an empty list is a valid result.
    std::vector<BridgeQueue> resolveQueues(const BridgeConfig& config) const;

private:
    struct LPStatSnapshot {
        std::vector<std::string> queueNames;
        std::map<std::string, std::string> deviceURIs;
        std::map<std::string, QueueStatus> statuses;
    };

    std::vector<BridgeQueue> pinnedQueue(const std::string& queueName, const BridgeConfig& config) const;
    std::vector<BridgeQueue> discoveredQueues() const;
    LPStatSnapshot cupsQueueSnapshot() const;
    std::vector<std::string> configuredQueueNames(const std::vector<std::string>& snapshotQueueNames) const;
    std::map<std::string, QueueDiscoveryEvidence> queueEvidenceByQueueName(
        const std::vector<std::string>& queueNames, const std::map<std::string, std::string>& deviceURIs,
        const std::map<std::string, QueueStatus>& fallbackStatuses, const PhysicalPrinterEvidenceSnapshot& physicalEvidenceSnapshot) const;
    void logDiscoverySummary(std::size_t lpstatCount, std::size_t configuredCount, std::size_t visibleCount,
                             const std::map<std::string, QueueDiscoveryEvidence>& evidence) const;
    void recordDiscoveryFailure(std::map<std::string, std::string> fields) const;

    CUPSQueueQueries cupsClient_;
    PhysicalPrinterEvidenceCollector physicalEvidenceCollector_;
    InfrastructureSupport support_;
    std::string lpstatToolPath_;
    LineWriter discoveryLineWriter_;
};

// The queue name with "_" and "-" as blanks, trimmed; the queue name itself when nothing is left.
std::string queueNameDerivedLabel(const std::string& queueName);

} // namespace zephrin
