// The component that really advertises services on the network. Its one implementation is the
// Avahi publisher; tests put a recording stub in its place. Both operations are called on one
// serial queue only, never at the same time.
#pragma once

#include <vector>

#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublicationEvent.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryServiceAdvertisement.hpp"

namespace zephrin {

class LocalDiscoveryServicePublishing {
public:
    virtual ~LocalDiscoveryServicePublishing() = default;

    // Replaces whatever was advertised before by exactly these advertisements. Events of this call
    // and of later notifications about these services go to eventSink. Throws (LocalDiscoveryError
    // or another error) before anything advertised earlier is withdrawn.
    virtual void publish(const std::vector<LocalDiscoveryServiceAdvertisement>& advertisements,
                         LocalDiscoveryPublicationEventSink eventSink) = 0;

    // Withdraws every advertisement, reporting each withdrawn service to eventSink, and drops the
    // stored sink so that no later notification reaches it.
    virtual void stop(const LocalDiscoveryPublicationEventSink& eventSink) = 0;
};

} // namespace zephrin
