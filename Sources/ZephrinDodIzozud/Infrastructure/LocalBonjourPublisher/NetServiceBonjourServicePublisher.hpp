// Puts the bridge's advertisements on the local network as DNS-SD services through the Avahi
// daemon, one entry group per service, and turns Avahi's notifications into publication events.
// A publication replaces the previous one as a whole: every TXT record is encoded first, and only
// when all are valid are the old services withdrawn and the new ones registered, so a bad
// advertisement never takes the bridge off the network.
//
// The publisher keeps working without an Avahi daemon: a service that cannot be registered is
// reported as failed once and kept, and registered once the daemon is reachable. With the system
// bus present the client library waits for the daemon by itself (and a client the daemon dropped is
// replaced at once); without a bus a client is tried again after a back-off (by default 15 s,
// doubling up to 5 minutes, back to the first delay once a client is made or a new publication
// comes), each failed try reported once per held service. A service whose name another host holds
// is registered under Avahi's alternative name, which its later events carry.
//
// Thread safety: publish and stop run on one serial queue; Avahi's notifications arrive on the
// publisher's own event thread. Both hold the event loop's lock, which guards every field, so they
// never interleave. Event sinks are called with that lock held and must not call back into the
// publisher. Non-copyable; destruction stops the event thread, so no notification follows it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZephrinDodIzozud/Infrastructure/Support/AvahiEventThread.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryServicePublishing.hpp"

namespace zephrin {

class NetServiceBonjourServicePublisher final : public LocalDiscoveryServicePublishing {
public:
    // The delays between tries to reach Avahi while there is no system bus: the first, doubled after
    // each failed try up to the longest.
    struct RetryDelays {
        std::chrono::milliseconds first{std::chrono::seconds(15)};
        std::chrono::milliseconds longest{std::chrono::minutes(5)};
    };

    // Starts the event thread; throws std::runtime_error when it cannot. No daemon is needed yet.
    explicit NetServiceBonjourServicePublisher(InfrastructureSupport support);
    NetServiceBonjourServicePublisher(InfrastructureSupport support, RetryDelays retryDelays);
    ~NetServiceBonjourServicePublisher() override;
    NetServiceBonjourServicePublisher(const NetServiceBonjourServicePublisher&) = delete;
    NetServiceBonjourServicePublisher& operator=(const NetServiceBonjourServicePublisher&) = delete;

    // Throws LocalDiscoveryError::txtRecordRejected (naming the service) when a TXT record cannot
    // be encoded: a key that is empty, holds "=" or anything but printable ASCII, or does not fit
    // 255 bytes with "="; a value too long for its entry is cut between characters instead.
    void publish(const std::vector<LocalDiscoveryServiceAdvertisement>& advertisements,
                 LocalDiscoveryPublicationEventSink eventSink) override;
    void stop(const LocalDiscoveryPublicationEventSink& eventSink) override;

private:
    struct PlatformService;

    // Withdraws every held service, each reported as stopped (count 0) to eventSink.
    void stopCurrentServices(const LocalDiscoveryPublicationEventSink& eventSink) ZEPHRIN_REQUIRES(eventThread_);
    // Makes the client when there is none; without a reachable bus it stays absent, its error kept,
    // and the next try is scheduled after the current back-off delay.
    void connectClient() ZEPHRIN_REQUIRES(eventThread_);
    // Arms the one reconnection timer to fire after the delay.
    void scheduleReconnect(std::chrono::milliseconds delay) ZEPHRIN_REQUIRES(eventThread_);
    // Registers a held service while the daemon runs; reports it failed when there is no daemon.
    void startService(PlatformService& service) ZEPHRIN_REQUIRES(eventThread_);
    // Adds the service to its entry group, under Avahi's alternative name while its name collides
    // with another service, and commits; returns an Avahi error code (AVAHI_OK on success).
    int registerService(PlatformService& service) ZEPHRIN_REQUIRES(eventThread_);
    // Registers every held service that is not registered.
    void startPendingServices() ZEPHRIN_REQUIRES(eventThread_);

    void serviceDidPublish(const PlatformService& service) ZEPHRIN_REQUIRES(eventThread_);
    void serviceDidNotPublish(const PlatformService& service, int errorCode) ZEPHRIN_REQUIRES(eventThread_);
    void serviceNameDidCollide(PlatformService& service) ZEPHRIN_REQUIRES(eventThread_);
    void clientStateDidChange(AvahiClient* client, AvahiClientState state) ZEPHRIN_REQUIRES(eventThread_);
    void reconnect() ZEPHRIN_REQUIRES(eventThread_);

    // Sends an event to the stored sink, when there is one.
    void notify(const PlatformService& service, int serviceCount, LocalDiscoveryPublicationEventName name,
                std::optional<int> errorCode) ZEPHRIN_REQUIRES(eventThread_);
    // Records the infrastructure event of one service.
    void record(InfrastructureEventName name, InfrastructureEventSeverity severity, const PlatformService& service, int serviceCount,
                std::optional<int> errorCode) const ZEPHRIN_REQUIRES(eventThread_);

    static void onClientState(AvahiClient* client, AvahiClientState state, void* userdata);
    static void onEntryGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata);
    static void onReconnectTimeout(AvahiTimeout* timeout, void* userdata);

    const InfrastructureSupport support_;
    const RetryDelays retryDelays_;
    AvahiEventThread eventThread_;
    AvahiClientOwner client_ ZEPHRIN_GUARDED_BY(eventThread_);
    // Why there is no running client: the error of the last connection attempt or loss.
    int clientError_ ZEPHRIN_GUARDED_BY(eventThread_);
    // True while avahi_client_new runs, whose first state reports must not register anything yet.
    bool connecting_ ZEPHRIN_GUARDED_BY(eventThread_) = false;
    AvahiTimeout* reconnectTimeout_ ZEPHRIN_GUARDED_BY(eventThread_) = nullptr;
    // The wait before the next try to make a client while none can be made.
    std::chrono::milliseconds retryDelay_ ZEPHRIN_GUARDED_BY(eventThread_);
    std::vector<std::unique_ptr<PlatformService>> services_ ZEPHRIN_GUARDED_BY(eventThread_);
    std::optional<LocalDiscoveryPublicationEventSink> eventSink_ ZEPHRIN_GUARDED_BY(eventThread_);
    std::uint64_t publishGeneration_ ZEPHRIN_GUARDED_BY(eventThread_) = 0;
};

} // namespace zephrin
