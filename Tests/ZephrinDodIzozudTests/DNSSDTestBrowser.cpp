/*
 * Mirrors a live DNS-SD browse into a map keyed by service name, so test threads can wait on it.
 * The constructor builds the Avahi client and browser on the event thread's poll and starts the
 * thread only after both exist. onBrowse starts a resolver for each new service, and onResolve
 * stores that service's port and TXT pairs. A removal erases the name. Both changes go under
 * mutex_ and wake changed_. waitUntil and waitForNames block on changed_ and return a copy of the
 * map.
 */
#include "DNSSDTestBrowser.hpp"

#include <set>
#include <stdexcept>

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace zephrin::testing {

DNSSDTestBrowser::DNSSDTestBrowser(const std::string& type) {
    int error = 0;
    // With no flags and no state callback, a failure leaves the client null and sets error, which
    // feeds the message thrown below.
    client_.reset(avahi_client_new(eventThread_.poll(), static_cast<AvahiClientFlags>(0), nullptr, nullptr, &error));
    if (!client_) throw std::runtime_error(std::string("avahi client: ") + avahi_strerror(error));
    // Passing this as userdata is how the static callbacks reach services_, mutex_ and changed_.
    browser_.reset(avahi_service_browser_new(client_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), "local",
                                             static_cast<AvahiLookupFlags>(0), onBrowse, this));
    if (!browser_) throw std::runtime_error(std::string("avahi browser: ") + avahi_strerror(avahi_client_errno(client_.get())));
    // Started last, so callbacks only run once client_ and browser_ are both set.
    eventThread_.start();
}

DNSSDTestBrowser::~DNSSDTestBrowser() {
    // The loop is stopped before browser and client are freed, so no callback can run against
    // freed Avahi objects.
    eventThread_.stop();
    browser_.reset();
    client_.reset();
}

BrowsedServices DNSSDTestBrowser::waitUntil(const std::function<bool(const BrowsedServices&)>& predicate, std::chrono::seconds limit) {
    MutexLock lock(mutex_);
    // Whether the predicate came true or the deadline passed, the caller gets whatever map is
    // current at that moment. The predicate always runs with mutex_ held.
    lock.waitUntil(changed_, std::chrono::steady_clock::now() + limit, [&] {
        mutex_.assertHeld();
        return predicate(services_);
    });
    return services_;
}

BrowsedServices DNSSDTestBrowser::waitForNames(const std::vector<std::string>& names) {
    // Duplicate names collapse, so {"a", "a"} waits for exactly {"a"}.
    const std::set<std::string> expected(names.begin(), names.end());
    return waitUntil([&](const BrowsedServices& services) {
        std::set<std::string> seen;
        // Only names are compared; ports and TXT values do not matter here, and any extra service
        // keeps the result false.
        for (const auto& [name, service] : services) seen.insert(name);
        return seen == expected;
    });
}

void DNSSDTestBrowser::onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                                const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<DNSSDTestBrowser*>(userdata);
    // Only NEW and REMOVE are handled; every other browser event leaves the map unchanged.
    if (event == AVAHI_BROWSER_NEW) {
        // The resolver frees itself once it has answered. The private responder publishes no
        // address for its host, so only the service's own records are looked up.
        avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                   AVAHI_LOOKUP_NO_ADDRESS, onResolve, self);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        {
            MutexLock lock(self->mutex_);
            // The map is keyed by name alone, so the interface and protocol of the removal play no
            // part.
            self->services_.erase(name);
        }
        // The lock is released first, so woken waiters do not block straight away on mutex_.
        self->changed_.notify_all();
    }
}

void DNSSDTestBrowser::onResolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                                 const char*, const char*, const char*, const AvahiAddress*, uint16_t port, AvahiStringList* txt,
                                 AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<DNSSDTestBrowser*>(userdata);
    // On any other resolver event nothing is stored, but the resolver is still freed below.
    if (event == AVAHI_RESOLVER_FOUND) {
        BrowsedService service{port, {}};
        for (AvahiStringList* entry = txt; entry != nullptr; entry = avahi_string_list_get_next(entry)) {
            char* key = nullptr;
            char* value = nullptr;
            size_t size = 0;
            // If an entry cannot be split into a pair, it is skipped.
            if (avahi_string_list_get_pair(entry, &key, &value, &size) != 0) continue;
            // A null value is a key with no '=', stored as an empty string. Using size keeps
            // embedded bytes. If a key repeats, the later entry wins.
            service.txt[key] = value == nullptr ? std::string() : std::string(value, size);
            avahi_free(key);
            avahi_free(value);
        }
        {
            MutexLock lock(self->mutex_);
            // A second resolution of the same name, for example on another interface, replaces the
            // earlier entry.
            self->services_[name] = std::move(service);
        }
        self->changed_.notify_all();
    }
    // Freed whether or not the lookup succeeded, so each resolver started in onBrowse is released
    // exactly once.
    avahi_service_resolver_free(resolver);
}

} // namespace zephrin::testing
