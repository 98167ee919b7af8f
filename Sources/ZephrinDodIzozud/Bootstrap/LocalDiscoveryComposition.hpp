// The bridge service's local discovery: it composes the one LocalDiscoveryPublisher with its
// production configuration and standard-output outlets, builds the publish request from the
// printable queues, publishes on the serial publisher queue (forced at start, after a queue scan
// only when the request changed) and withdraws everything when the service stops. Retrying a
// publication that waits for the mDNS daemon is the platform publisher's work, not a scan's. The service object owns one and calls it from its start routine, its queue-refresh
// port and its exit path.
//
// Thread safety: every operation may be called from any thread. The request is built on the
// caller's thread; publications and the stop run as tasks on the publisher queue, in the order they
// were queued. Queued tasks and the outlets hold the composition weakly: once it is destroyed, a
// queued publication does nothing and the outlets write no line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublisher.hpp"

namespace zephrin {

class LocalDiscoveryComposition {
public:
    static constexpr std::string_view publisherQueueLabel = "ZephrinDodIzozud.BonjourPublisher";

    struct Dependencies {
        // The service's one platform publisher, kept for its life.
        std::shared_ptr<LocalDiscoveryServicePublishing> bonjourServicePublisher;
        // The serial queue that runs every publication and the stop (labelled publisherQueueLabel).
        std::shared_ptr<SerialExecutor> publisherQueue;
        // The resolved queues, in order, whose last scanned status is idle or printing, read as one
        // consistent snapshot.
        std::function<std::vector<BridgeQueue>()> discoverableQueues;
        // The persistent helper identifier.
        std::function<std::string()> helperID;
        // The port the HTTP server is bound to (the configured one, or the one the system chose for 0).
        std::function<std::uint16_t()> port;
        // Writes one line to standard output, in order, without waiting.
        std::function<void(std::string)> logAsync;
        // The clock of the diagnostics record.
        WallClock clock = systemWallClock();
    };

    // The module's settings: "LocalDiscoverySurface", "local.", the given service type and bridge
    // version, "local-discovery.v1", "2", "token", a pairing endpoint, 63, 255 and 50.
    static LocalDiscoveryConfiguration productionConfiguration(std::string serviceType, std::string bridgeVersion);
    // What every request tells phones: "local-discovery.v1", "2", recoverable pause, "token", a pairing endpoint.
    static LocalDiscoveryCapabilities productionCapabilities();

    // Requires: every dependency is set.
    explicit LocalDiscoveryComposition(Dependencies dependencies);
    LocalDiscoveryComposition(const LocalDiscoveryComposition&) = delete;
    LocalDiscoveryComposition& operator=(const LocalDiscoveryComposition&) = delete;

    // The publisher, made by makeLocalDiscoveryPublisher on the first call and then kept.
    LocalDiscoveryPublisher localDiscoveryPublisher();
    // A new publisher over the production configuration (service type and version from the
    // runtime defaults), a new diagnostics record and the standard-output outlets.
    LocalDiscoveryPublisher makeLocalDiscoveryPublisher() const;
    // The current request: helper identifier, discoverable queues in order, bound port, capabilities.
    LocalDiscoveryPublishRequest makeLocalDiscoveryPublishRequest() const;

    // At start, once the HTTP server listens: the first call publishes with force; later ones do nothing.
    void startLocalDiscoveryPublishing();
    // After a queue scan: publishes without force once publication has started; else does nothing.
    void refreshLocalDiscoveryPublishing();
    // Queues a publication of the current request and returns at once. Without force it is skipped
    // when the request equals the last one handed to the publisher, whatever became of that one.
    void publishLocalDiscovery(bool force);
    // Withdraws the advertisements if publication was started; returns once done.
    // Requires: not called from a task of the publisher queue.
    void stopLocalDiscoveryPublishingIfNeeded();

    bool didStartLocalDiscoveryPublishing() const { return didStartLocalDiscoveryPublishing_.load(); }

private:
    struct Shared;

    const Dependencies dependencies_;
    // What queued tasks and the outlets reach, weakly: the line writer and the last request.
    std::shared_ptr<Shared> shared_;
    std::atomic<bool> didStartLocalDiscoveryPublishing_{false};
    std::once_flag publisherOnce_;
    std::optional<LocalDiscoveryPublisher> localDiscoveryPublisher_;
};

} // namespace zephrin
