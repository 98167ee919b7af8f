// Doubles for the local discovery tests: a sink that keeps every publication event and lets a test
// wait for one, and a platform publisher that advertises nothing but answers like the Avahi one.
// Both are safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryServicePublishing.hpp"

namespace zephrin::testing {

class RecordingPublicationSink {
public:
    using Events = std::vector<LocalDiscoveryPublicationEvent>;

    LocalDiscoveryPublicationEventSink sink() {
        return [this](const LocalDiscoveryPublicationEvent& event) {
            {
                MutexLock lock(mutex_);
                events_.push_back(event);
            }
            changed_.notify_all();
        };
    }

    Events events() const {
        MutexLock lock(mutex_);
        return events_;
    }

    // Waits until predicate holds for the events so far, or limit passes; returns them then.
    Events waitUntil(const std::function<bool(const Events&)>& predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
        MutexLock lock(mutex_);
        lock.waitUntil(changed_, std::chrono::steady_clock::now() + limit, [&] {
            mutex_.assertHeld();
            return predicate(events_);
        });
        return events_;
    }

    // Waits until count events of the given name have arrived.
    Events waitForCount(LocalDiscoveryPublicationEventName name, std::size_t count) {
        return waitUntil([&](const Events& events) {
            std::size_t seen = 0;
            for (const auto& event : events) seen += event.name == name ? 1 : 0;
            return seen >= count;
        });
    }

private:
    mutable Mutex mutex_;
    std::condition_variable changed_;
    Events events_ ZEPHRIN_GUARDED_BY(mutex_);
};

// Records every publication and stop; sends "stopped" for each held service and then
// "publish_requested" for each new one, as the Avahi publisher does, and then, as a running daemon
// does, "published" for each unless told to hold the confirmations; fails the next publish when
// told to; and lets a test deliver a later notification to the stored sink.
class StubServicePublisher final : public LocalDiscoveryServicePublishing {
public:
    using Advertisements = std::vector<LocalDiscoveryServiceAdvertisement>;

    void publish(const Advertisements& advertisements, LocalDiscoveryPublicationEventSink eventSink) override {
        Advertisements withdrawn;
        bool confirms = false;
        {
            MutexLock lock(mutex_);
            confirms = !holdsConfirmations_;
            if (nextFailure_) {
                const std::exception_ptr failure = std::exchange(nextFailure_, nullptr);
                std::rethrow_exception(failure);
            }
            publications_.push_back(advertisements);
            withdrawn = std::exchange(held_, advertisements);
            sink_ = eventSink;
        }
        for (const auto& service : withdrawn) eventSink(event(LocalDiscoveryPublicationEventName::stopped, service, 0));
        for (const auto& service : advertisements)
            eventSink(event(LocalDiscoveryPublicationEventName::publishRequested, service, static_cast<int>(advertisements.size())));
        if (!confirms) return;
        for (const auto& service : advertisements)
            eventSink(event(LocalDiscoveryPublicationEventName::published, service, static_cast<int>(advertisements.size())));
    }

    // Later publications get no "published" until the test notifies it (no daemon to confirm).
    void holdConfirmations() {
        MutexLock lock(mutex_);
        holdsConfirmations_ = true;
    }

    void stop(const LocalDiscoveryPublicationEventSink& eventSink) override {
        Advertisements withdrawn;
        {
            MutexLock lock(mutex_);
            ++stops_;
            withdrawn = std::exchange(held_, {});
            sink_.reset();
        }
        for (const auto& service : withdrawn) eventSink(event(LocalDiscoveryPublicationEventName::stopped, service, 0));
    }

    // The next publish throws error instead of publishing.
    void failNextPublish(std::exception_ptr error) {
        MutexLock lock(mutex_);
        nextFailure_ = std::move(error);
    }

    // Delivers a late notification about the held service at index to the stored sink, if any.
    void notify(LocalDiscoveryPublicationEventName name, std::size_t index) {
        std::optional<LocalDiscoveryPublicationEventSink> sink;
        LocalDiscoveryServiceAdvertisement service;
        int count = 0;
        {
            MutexLock lock(mutex_);
            sink = sink_;
            if (index < held_.size()) service = held_[index];
            count = static_cast<int>(held_.size());
        }
        if (!sink) return;
        LocalDiscoveryPublicationEvent late = event(name, service, count);
        if (name == LocalDiscoveryPublicationEventName::publishFailed) {
            late.reasonCode = "net-service-publish-failed";
            late.message = "NetService failed to publish with code -26.";
        }
        (*sink)(late);
    }

    std::vector<Advertisements> publications() const {
        MutexLock lock(mutex_);
        return publications_;
    }
    int stops() const {
        MutexLock lock(mutex_);
        return stops_;
    }

private:
    static LocalDiscoveryPublicationEvent event(LocalDiscoveryPublicationEventName name, const LocalDiscoveryServiceAdvertisement& service,
                                                int count) {
        const char* message = name == LocalDiscoveryPublicationEventName::stopped     ? "NetService stopped."
                              : name == LocalDiscoveryPublicationEventName::published ? "NetService did publish."
                                                                                      : "NetService publish requested.";
        return {name, service.serviceName, service.serviceType, count, service.port, std::nullopt, message};
    }

    mutable Mutex mutex_;
    std::vector<Advertisements> publications_ ZEPHRIN_GUARDED_BY(mutex_);
    Advertisements held_ ZEPHRIN_GUARDED_BY(mutex_);
    std::optional<LocalDiscoveryPublicationEventSink> sink_ ZEPHRIN_GUARDED_BY(mutex_);
    std::exception_ptr nextFailure_ ZEPHRIN_GUARDED_BY(mutex_);
    int stops_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
    bool holdsConfirmations_ ZEPHRIN_GUARDED_BY(mutex_) = false;
};

} // namespace zephrin::testing
