// The use case behind the bridge's DNS-SD advertisement: maps a publish request to advertisements,
// hands them to the platform publisher and reports every step, its own and the platform
// publisher's, to the diagnostics record, the metrics recorder and the logger, with one audit
// event per publication or stop. A publication is reported published (with its accepted audit
// event) only once the platform has confirmed every one of its services, which may be long after
// publish returned (when the mDNS daemon starts) and again after the daemon restored them. A value: copies share the platform publisher and the diagnostics.
// publish and stopPublishing are called on one serial queue only; the event recording they share
// with the platform publisher's notifications is safe from any thread. Never throws to its caller:
// failures become events.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryBonjourMapper.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryDiagnostics.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryError.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryLogEvent.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryServicePublishing.hpp"

namespace zephrin {

class LocalDiscoveryPublisher {
public:
    struct Dependencies {
        std::shared_ptr<LocalDiscoveryServicePublishing> servicePublisher;
        LocalDiscoveryConfiguration configuration;
        LocalDiscoveryLogger logger;
        std::shared_ptr<LocalDiscoveryDiagnostics> diagnostics;
        LocalDiscoveryMetricsRecorder metrics;
        LocalDiscoveryAuditSink audit;
    };

    // Requires: servicePublisher and diagnostics are not null, every outlet is set, and mapper has
    // the dependencies' configuration.
    LocalDiscoveryPublisher(Dependencies dependencies, LocalDiscoveryBonjourMapper mapper,
                            LocalDiscoveryErrorCodeMapper errorCodeMapper = {});

    // Publishes the request's advertisements in place of the previous ones. A request that cannot
    // be mapped publishes and withdraws nothing; a refusal of the platform publisher leaves the
    // previous advertisements (and the diagnostics' latest list) as they were. The diagnostics'
    // latest list becomes these advertisements once the platform has confirmed them all.
    void publish(const LocalDiscoveryPublishRequest& request) const;

    // Withdraws every advertisement.
    void stopPublishing() const;

    const Dependencies& dependencies() const { return dependencies_; }

private:
    // The failure event and the rejected audit event of a publication.
    void recordFailure(const std::exception_ptr& error, int serviceCount, std::uint16_t port) const;
    // Records one event in diagnostics, metrics and log, in that order.
    void recordPublicationEvent(const LocalDiscoveryPublicationEvent& event) const;
    // The sink handed to the platform publisher: it records as recordPublicationEvent does, and
    // holds the outlets only, never the platform publisher that stores it.
    LocalDiscoveryPublicationEventSink eventSink() const;
    // One of this publisher's own events: no service name, the configured service type.
    LocalDiscoveryPublicationEvent ownEvent(LocalDiscoveryPublicationEventName name, int serviceCount,
                                            std::optional<std::uint16_t> port, std::optional<std::string> reasonCode) const;

    Dependencies dependencies_;
    LocalDiscoveryBonjourMapper mapper_;
    LocalDiscoveryErrorCodeMapper errorCodeMapper_;
};

} // namespace zephrin
