#include "ZephrinDodIzozud/Infrastructure/LocalBonjourPublisher/NetServiceBonjourServicePublisher.hpp"

#include <algorithm>
#include <string_view>

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/timeval.h>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryError.hpp"

namespace zephrin {

// One advertisement on Avahi: the name it is registered under (the advertisement's, or Avahi's
// alternative after a collision), its encoded TXT record and its entry group while it has one.
struct NetServiceBonjourServicePublisher::PlatformService {
    NetServiceBonjourServicePublisher* publisher;
    LocalDiscoveryServiceAdvertisement advertisement;
    std::string name;
    AvahiStringListOwner txt;
    AvahiEntryGroupOwner group;
    bool registered = false;   // added to its group and committed
};

namespace {

using EventName = LocalDiscoveryPublicationEventName;

// A DNS-SD TXT entry (key, "=" and value) holds at most 255 bytes.
constexpr std::size_t maxTXTEntryBytes = 255;
// How many of Avahi's alternative names are tried while a name collides with a local service.
constexpr int maxAlternativeNames = 50;

// True for a key DNS-SD allows: 1 to 254 printable ASCII characters other than "=".
bool isValidTXTKey(std::string_view key) {
    return !key.empty() && key.size() < maxTXTEntryBytes &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '='; });
}

// The record as Avahi's string list, entries in key order, each value cut between characters so
// that its entry fits; none when a key is refused.
std::optional<AvahiStringListOwner> encodedTXTRecord(const LocalDiscoveryTXTRecord& record) {
    AvahiStringListOwner list;
    // Avahi prepends, so the last key goes in first.
    for (auto entry = record.values.rbegin(); entry != record.values.rend(); ++entry) {
        const std::string& key = entry->first;
        if (!isValidTXTKey(key)) return std::nullopt;
        const std::string value = characterPrefixWithinBytes(entry->second, maxTXTEntryBytes - key.size() - 1);
        AvahiStringList* extended =
            avahi_string_list_add_pair_arbitrary(list.get(), key.c_str(), reinterpret_cast<const uint8_t*>(value.data()), value.size());
        if (extended == nullptr) return std::nullopt;
        (void)list.release();
        list.reset(extended);
    }
    return list;
}

// Avahi's next alternative of a service name ("Name" → "Name #2" → "Name #3" ...).
std::string alternativeServiceName(const std::string& name) {
    char* alternative = avahi_alternative_service_name(name.c_str());
    if (alternative == nullptr) return name + " #2";
    std::string result(alternative);
    avahi_free(alternative);
    return result;
}

// The fixed sentence of a service's event.
std::string serviceMessage(EventName name, std::optional<int> errorCode) {
    switch (name) {
    case EventName::publishRequested: return "NetService publish requested.";
    case EventName::published: return "NetService did publish.";
    case EventName::publishFailed: return "NetService failed to publish with code " + std::to_string(errorCode.value_or(-1)) + ".";
    case EventName::stopped: return "NetService stopped.";
    }
    return {};
}

} // namespace

NetServiceBonjourServicePublisher::NetServiceBonjourServicePublisher(InfrastructureSupport support)
    : NetServiceBonjourServicePublisher(std::move(support), RetryDelays{}) {}

NetServiceBonjourServicePublisher::NetServiceBonjourServicePublisher(InfrastructureSupport support, RetryDelays retryDelays)
    : support_(std::move(support)), retryDelays_(retryDelays), clientError_(AVAHI_ERR_NO_DAEMON), retryDelay_(retryDelays.first) {
    eventThread_.start();
}

NetServiceBonjourServicePublisher::~NetServiceBonjourServicePublisher() {
    eventThread_.stop();
    // The thread has ended; the lock only tells the analysis that nothing else touches the fields.
    AvahiEventThreadLock lock(eventThread_);
    services_.clear();
    if (reconnectTimeout_ != nullptr) eventThread_.poll()->timeout_free(reconnectTimeout_);
    client_.reset();
}

void NetServiceBonjourServicePublisher::publish(const std::vector<LocalDiscoveryServiceAdvertisement>& advertisements,
                                                LocalDiscoveryPublicationEventSink eventSink) {
    AvahiEventThreadLock lock(eventThread_);
    ++publishGeneration_;
    std::vector<std::unique_ptr<PlatformService>> prepared;
    prepared.reserve(advertisements.size());
    for (const LocalDiscoveryServiceAdvertisement& advertisement : advertisements) {
        std::optional<AvahiStringListOwner> txt = encodedTXTRecord(advertisement.txtRecord);
        if (!txt) throw LocalDiscoveryError::txtRecordRejected(advertisement.serviceName);
        prepared.push_back(std::make_unique<PlatformService>(
            PlatformService{this, advertisement, advertisement.serviceName, std::move(*txt), nullptr}));
    }

    stopCurrentServices(eventSink);
    eventSink_ = std::move(eventSink);
    services_ = std::move(prepared);
    // A new publication tries Avahi at once and starts the back-off afresh.
    retryDelay_ = retryDelays_.first;
    connectClient();
    const int count = static_cast<int>(services_.size());
    for (const std::unique_ptr<PlatformService>& service : services_) {
        record(InfrastructureEventName::bonjourPublishRequested, InfrastructureEventSeverity::info, *service, count, std::nullopt);
        notify(*service, count, EventName::publishRequested, std::nullopt);
        startService(*service);
    }
}

void NetServiceBonjourServicePublisher::stop(const LocalDiscoveryPublicationEventSink& eventSink) {
    AvahiEventThreadLock lock(eventThread_);
    stopCurrentServices(eventSink);
    eventSink_.reset();
}

void NetServiceBonjourServicePublisher::stopCurrentServices(const LocalDiscoveryPublicationEventSink& eventSink) {
    std::vector<std::unique_ptr<PlatformService>> withdrawn = std::move(services_);
    services_.clear();
    for (const std::unique_ptr<PlatformService>& service : withdrawn) {
        // Freeing the group withdraws the service; a freed group sends no notification.
        service->group.reset();
        record(InfrastructureEventName::bonjourStopped, InfrastructureEventSeverity::info, *service, 0, std::nullopt);
        if (eventSink)
            eventSink({EventName::stopped, service->name, service->advertisement.serviceType, 0, service->advertisement.port, std::nullopt,
                       serviceMessage(EventName::stopped, std::nullopt)});
    }
}

void NetServiceBonjourServicePublisher::connectClient() {
    if (client_) return;
    int error = AVAHI_OK;
    // Without a daemon the client waits for one on the bus, and reports when it is running.
    connecting_ = true;
    client_.reset(avahi_client_new(eventThread_.poll(), AVAHI_CLIENT_NO_FAIL, onClientState, this, &error));
    connecting_ = false;
    if (client_) {
        retryDelay_ = retryDelays_.first;
        return;
    }
    // No bus to wait on: try again later, each time after a longer wait.
    clientError_ = error;
    scheduleReconnect(retryDelay_);
    retryDelay_ = std::min(retryDelay_ * 2, retryDelays_.longest);
}

void NetServiceBonjourServicePublisher::scheduleReconnect(std::chrono::milliseconds delay) {
    struct timeval when;
    const auto milliseconds = delay.count();
    avahi_elapse_time(&when, static_cast<unsigned>(milliseconds), 0);
    const AvahiPoll* poll = eventThread_.poll();
    if (reconnectTimeout_ == nullptr) reconnectTimeout_ = poll->timeout_new(poll, &when, onReconnectTimeout, this);
    else poll->timeout_update(reconnectTimeout_, &when);
}

void NetServiceBonjourServicePublisher::startService(PlatformService& service) {
    if (service.registered) return;
    const AvahiClientState state = client_ ? avahi_client_get_state(client_.get()) : AVAHI_CLIENT_FAILURE;
    // While the daemon establishes its host name, services wait for it to run.
    if (state == AVAHI_CLIENT_S_REGISTERING || state == AVAHI_CLIENT_S_COLLISION) return;
    if (state != AVAHI_CLIENT_S_RUNNING) {
        serviceDidNotPublish(service, state == AVAHI_CLIENT_CONNECTING ? AVAHI_ERR_NO_DAEMON : clientError_);
        return;
    }
    const int error = registerService(service);
    if (error != AVAHI_OK) serviceDidNotPublish(service, error);
}

int NetServiceBonjourServicePublisher::registerService(PlatformService& service) {
    if (!service.group) {
        service.group.reset(avahi_entry_group_new(client_.get(), onEntryGroupState, &service));
        if (!service.group) return avahi_client_errno(client_.get());
    }
    const LocalDiscoveryServiceAdvertisement& advertisement = service.advertisement;
    int result = AVAHI_OK;
    for (int attempt = 0;; ++attempt) {
        result = avahi_entry_group_add_service_strlst(service.group.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                                                      service.name.c_str(), advertisement.serviceType.c_str(), advertisement.domain.c_str(),
                                                      nullptr, advertisement.port, service.txt.get());
        if (result != AVAHI_ERR_COLLISION || attempt == maxAlternativeNames) break;
        service.name = alternativeServiceName(service.name);
    }
    if (result == AVAHI_OK) result = avahi_entry_group_commit(service.group.get());
    if (result != AVAHI_OK) {
        avahi_entry_group_reset(service.group.get());
        return result;
    }
    service.registered = true;
    return AVAHI_OK;
}

void NetServiceBonjourServicePublisher::startPendingServices() {
    for (const std::unique_ptr<PlatformService>& service : services_) startService(*service);
}

void NetServiceBonjourServicePublisher::serviceDidPublish(const PlatformService& service) {
    const int count = static_cast<int>(services_.size());
    record(InfrastructureEventName::bonjourPublished, InfrastructureEventSeverity::info, service, count, std::nullopt);
    notify(service, count, EventName::published, std::nullopt);
}

void NetServiceBonjourServicePublisher::serviceDidNotPublish(const PlatformService& service, int errorCode) {
    // A failure without a code of its own is reported with -1.
    const int code = errorCode == AVAHI_OK ? -1 : errorCode;
    const int count = static_cast<int>(services_.size());
    record(InfrastructureEventName::bonjourPublishFailed, InfrastructureEventSeverity::error, service, count, code);
    notify(service, count, EventName::publishFailed, code);
}

void NetServiceBonjourServicePublisher::serviceNameDidCollide(PlatformService& service) {
    // Another host holds the name: take Avahi's next alternative on the same group.
    service.registered = false;
    service.name = alternativeServiceName(service.name);
    avahi_entry_group_reset(service.group.get());
    const int error = registerService(service);
    if (error != AVAHI_OK) serviceDidNotPublish(service, error);
}

void NetServiceBonjourServicePublisher::clientStateDidChange(AvahiClient* client, AvahiClientState state) {
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // While connecting, the caller starts the services itself once the client is stored.
        if (!connecting_) startPendingServices();
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The host name is being established again: withdraw until the daemon runs.
        for (const std::unique_ptr<PlatformService>& service : services_) {
            if (!service->registered) continue;
            avahi_entry_group_reset(service->group.get());
            service->registered = false;
        }
        break;
    case AVAHI_CLIENT_FAILURE: {
        // The daemon (or the bus) went away and took every registration with it.
        clientError_ = avahi_client_errno(client);
        for (const std::unique_ptr<PlatformService>& service : services_) {
            service->group.reset();
            service->registered = false;
        }
        for (const std::unique_ptr<PlatformService>& service : services_) serviceDidNotPublish(*service, clientError_);
        // The dead client is replaced outside its own callback.
        scheduleReconnect(std::chrono::milliseconds(0));
        break;
    }
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void NetServiceBonjourServicePublisher::reconnect() {
    eventThread_.poll()->timeout_update(reconnectTimeout_, nullptr);
    // Only a failed client is replaced; freeing it frees no group, as the failure dropped them all.
    if (client_ && avahi_client_get_state(client_.get()) != AVAHI_CLIENT_FAILURE) return;
    // A try of the back-off (no client at all) with nothing to publish waits for the next publication.
    const bool isRetry = !client_;
    if (isRetry && services_.empty()) return;
    client_.reset();
    connectClient();
    if (!client_) {
        // The failure of a dropped client was reported when it failed; each later try reports once.
        if (isRetry)
            for (const std::unique_ptr<PlatformService>& service : services_) serviceDidNotPublish(*service, clientError_);
        return;
    }
    if (avahi_client_get_state(client_.get()) == AVAHI_CLIENT_S_RUNNING) startPendingServices();
}

void NetServiceBonjourServicePublisher::notify(const PlatformService& service, int serviceCount, EventName name,
                                               std::optional<int> errorCode) {
    if (!eventSink_) return;
    std::optional<std::string> reasonCode;
    if (name == EventName::publishFailed)
        reasonCode = std::string(LocalDiscoveryError::reasonCode(LocalDiscoveryError::Code::netServicePublishFailed));
    (*eventSink_)({name, service.name, service.advertisement.serviceType, serviceCount, service.advertisement.port, std::move(reasonCode),
                   serviceMessage(name, errorCode)});
}

void NetServiceBonjourServicePublisher::record(InfrastructureEventName name, InfrastructureEventSeverity severity,
                                               const PlatformService& service, int serviceCount, std::optional<int> errorCode) const {
    std::map<std::string, std::string> fields{
        {"generation", std::to_string(publishGeneration_)},
        {"serviceName", service.name},
        {"serviceType", service.advertisement.serviceType},
        {"serviceCount", std::to_string(serviceCount)},
        {"port", std::to_string(service.advertisement.port)},
    };
    if (errorCode) fields.emplace("netServiceErrorCode", std::to_string(*errorCode));
    support_.record(name, InfrastructureEventCategory::bonjour, severity, fields);
}

void NetServiceBonjourServicePublisher::onClientState(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* publisher = static_cast<NetServiceBonjourServicePublisher*>(userdata);
    publisher->eventThread_.assertHeld();
    publisher->clientStateDidChange(client, state);
}

void NetServiceBonjourServicePublisher::onEntryGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    auto& service = *static_cast<PlatformService*>(userdata);
    NetServiceBonjourServicePublisher& publisher = *service.publisher;
    publisher.eventThread_.assertHeld();
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        publisher.serviceDidPublish(service);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        publisher.serviceNameDidCollide(service);
        break;
    case AVAHI_ENTRY_GROUP_FAILURE: {
        const int error = avahi_client_errno(avahi_entry_group_get_client(group));
        service.registered = false;
        avahi_entry_group_reset(group);
        publisher.serviceDidNotPublish(service, error);
        break;
    }
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

void NetServiceBonjourServicePublisher::onReconnectTimeout(AvahiTimeout*, void* userdata) {
    auto* publisher = static_cast<NetServiceBonjourServicePublisher*>(userdata);
    publisher->eventThread_.assertHeld();
    publisher->reconnect();
}

} // namespace zephrin
