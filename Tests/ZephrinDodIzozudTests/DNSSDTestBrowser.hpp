// A live DNS-SD browse for tests: keeps every service of one type that the Avahi daemon reports,
// resolved with its port and TXT record, and drops those that go away. Runs on its own Avahi event
// thread; wait for a state with waitUntil instead of sleeping. Non-copyable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/AvahiEventThread.hpp"

namespace zephrin::testing {

struct BrowsedService {
    std::uint16_t port = 0;
    std::map<std::string, std::string> txt;

    friend bool operator==(const BrowsedService&, const BrowsedService&) = default;
};

using BrowsedServices = std::map<std::string, BrowsedService>;   // by service name

class DNSSDTestBrowser {
public:
    // Browses type in the domain "local"; throws std::runtime_error when no daemon answers.
    explicit DNSSDTestBrowser(const std::string& type);
    ~DNSSDTestBrowser();
    DNSSDTestBrowser(const DNSSDTestBrowser&) = delete;
    DNSSDTestBrowser& operator=(const DNSSDTestBrowser&) = delete;

    // Waits until predicate holds for the services seen, or limit passes; returns them then.
    BrowsedServices waitUntil(const std::function<bool(const BrowsedServices&)>& predicate,
                              std::chrono::seconds limit = std::chrono::seconds(20));

    // Waits until exactly the named services are seen; returns them then (or whatever is seen at the limit).
    BrowsedServices waitForNames(const std::vector<std::string>& names);

private:
    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent, const char*, const char*, const char*,
                         AvahiLookupResultFlags, void*);
    static void onResolve(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent, const char*, const char*, const char*,
                          const char*, const AvahiAddress*, uint16_t, AvahiStringList*, AvahiLookupResultFlags, void*);

    AvahiEventThread eventThread_;
    AvahiClientOwner client_;
    AvahiServiceBrowserOwner browser_;
    Mutex mutex_;
    std::condition_variable changed_;
    BrowsedServices services_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin::testing
