/*
 * Publishes the service's local-discovery advertisement through one lazily built publisher, with
 * its work posted on the publisher queue. Start forces one publication. Refresh publishes again
 * only after start, and only when the request differs from the last one handed over. Stop
 * withdraws the advertisement and waits for that on the queue. Requests are built on the caller's
 * thread and then compared and published on the queue. The composition, its queued tasks and the
 * publisher's outlets share the small Shared part, which holds the log function and the last
 * request.
 */
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryComposition.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryLogFormatter.hpp"
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryWireConstants.hpp"

namespace zephrin {

// Only the composition and a running stop task hold this strongly. Publication tasks and outlets
// lock it weakly, so queued publications return early once the composition is gone.
struct LocalDiscoveryComposition::Shared {
    std::function<void(std::string)> logAsync;
    Mutex mutex;
    // The request of the last publication handed to the publisher, whatever its outcome: an equal
    // request is not published again unless forced. A request that cannot be mapped or a TXT record
    // Avahi refuses fails the same way every time; a publication waiting for the mDNS daemon is
    // finished by the platform publisher once the daemon runs.
    std::optional<LocalDiscoveryPublishRequest> lastLocalDiscoveryPublishRequest ZEPHRIN_GUARDED_BY(mutex);

    // Called on stop so that, after a withdrawal, no request counts as already published.
    void forgetLastRequest() ZEPHRIN_EXCLUDES(mutex) {
        MutexLock lock(mutex);
        lastLocalDiscoveryPublishRequest.reset();
    }
};

// Only the service type and version vary; the other fields are fixed here and share their schema
// and auth strings with productionCapabilities.
LocalDiscoveryConfiguration LocalDiscoveryComposition::productionConfiguration(std::string serviceType, std::string bridgeVersion) {
    return {"LocalDiscoverySurface",
            "local.",
            std::move(serviceType),
            std::move(bridgeVersion),
            "local-discovery.v1",
            std::string(LocalDiscoveryWireConstants::Schema::statusVersion),
            std::string(LocalDiscoveryWireConstants::Value::tokenAuth),
            true,
            63,
            255,
            50};
}

LocalDiscoveryCapabilities LocalDiscoveryComposition::productionCapabilities() {
    return {"local-discovery.v1", std::string(LocalDiscoveryWireConstants::Schema::statusVersion), true,
            std::string(LocalDiscoveryWireConstants::Value::tokenAuth), true};
}

LocalDiscoveryComposition::LocalDiscoveryComposition(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), shared_(std::make_shared<Shared>()) {
    shared_->logAsync = dependencies_.logAsync;
}

LocalDiscoveryPublisher LocalDiscoveryComposition::localDiscoveryPublisher() {
    // call_once makes exactly one caller build the publisher, even when calls race. Every call
    // then returns a copy of the stored value.
    std::call_once(publisherOnce_, [this] { localDiscoveryPublisher_.emplace(makeLocalDiscoveryPublisher()); });
    return *localDiscoveryPublisher_;
}

LocalDiscoveryPublisher LocalDiscoveryComposition::makeLocalDiscoveryPublisher() const {
    const BridgeRuntimeDefaults& defaults = BridgeRuntimeConstants::bridgeRuntimeDefaults();
    LocalDiscoveryConfiguration configuration = productionConfiguration(defaults.bonjourServiceType, defaults.version);
    // The diagnostics and the mapper take the configuration before it is moved into the
    // publisher's dependencies at the return. Placing them after that move would hand them a
    // moved-from value.
    auto diagnostics = std::make_shared<LocalDiscoveryDiagnostics>(configuration, dependencies_.clock);

    // The outlets hold only the small shared part, never the publisher that calls them, so a
    // notification thread never ends up owning (and tearing down) the publisher.
    const std::weak_ptr<Shared> weak = shared_;
    LocalDiscoveryLogger logger{[weak](const LocalDiscoveryLogEvent& event) {
        if (const auto shared = weak.lock()) shared->logAsync(LocalDiscoveryLogFormatter::logLine(event));
    }};
    LocalDiscoveryMetricsRecorder metrics{[weak](const LocalDiscoveryMetricsEvent& event) {
        if (const auto shared = weak.lock()) shared->logAsync(LocalDiscoveryLogFormatter::metricsLine(event));
    }};
    LocalDiscoveryAuditSink audit{[weak](const LocalDiscoveryAuditEvent& event) {
        if (const auto shared = weak.lock()) shared->logAsync(LocalDiscoveryLogFormatter::auditLine(event));
    }};
    LocalDiscoveryBonjourMapper mapper(configuration);
    return LocalDiscoveryPublisher({dependencies_.bonjourServicePublisher, std::move(configuration), std::move(logger),
                                    std::move(diagnostics), std::move(metrics), std::move(audit)},
                                   std::move(mapper));
}

LocalDiscoveryPublishRequest LocalDiscoveryComposition::makeLocalDiscoveryPublishRequest() const {
    // Evaluated on the caller's thread when a publication is posted, so the task publishes the
    // helper ID, port and queues as they were at that moment.
    LocalDiscoveryPublishRequest request{dependencies_.helperID(), {}, dependencies_.port(), productionCapabilities()};
    for (const BridgeQueue& queue : dependencies_.discoverableQueues())
        request.printers.push_back({queue.queueName, queue.displayName, queue.modelName});
    return request;
}

void LocalDiscoveryComposition::startLocalDiscoveryPublishing() {
    // exchange lets only the first start publish, and forces that publication past the equality
    // check.
    if (!didStartLocalDiscoveryPublishing_.exchange(true)) publishLocalDiscovery(true);
}

void LocalDiscoveryComposition::refreshLocalDiscoveryPublishing() {
    // Before start, or after stop, a refresh does nothing.
    if (didStartLocalDiscoveryPublishing_.load()) publishLocalDiscovery(false);
}

void LocalDiscoveryComposition::publishLocalDiscovery(bool force) {
    dependencies_.publisherQueue->post(
        [weak = std::weak_ptr<Shared>(shared_), force, request = makeLocalDiscoveryPublishRequest(), publisher = localDiscoveryPublisher()] {
            const auto shared = weak.lock();
            if (!shared) return;
            {
                MutexLock lock(shared->mutex);
                if (!force && shared->lastLocalDiscoveryPublishRequest == request) return;
                shared->lastLocalDiscoveryPublishRequest = request;
            }
            // The mutex is released before publishing, so the publisher and the outlets it calls
            // never run while it is held.
            publisher.publish(request);
        });
}

void LocalDiscoveryComposition::stopLocalDiscoveryPublishingIfNeeded() {
    // Only the call that turns the flag off stops publishing; a repeated stop, or a stop before
    // start, returns at once.
    if (!didStartLocalDiscoveryPublishing_.exchange(false)) return;
    const LocalDiscoveryPublisher publisher = localDiscoveryPublisher();
    // The caller blocks until the last request is forgotten and publishing has stopped on the
    // publisher queue.
    runAndWait(*dependencies_.publisherQueue, [shared = shared_, publisher] {
        shared->forgetLastRequest();
        publisher.stopPublishing();
    });
}

} // namespace zephrin
