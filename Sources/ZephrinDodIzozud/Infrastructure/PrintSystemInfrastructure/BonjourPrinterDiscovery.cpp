#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BonjourPrinterDiscovery.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

namespace zephrin {
namespace {

// The results of one browse, filled on Avahi's poll thread and read by the caller.
struct BrowseState {
    Mutex lock;
    BonjourBrowseOutcome outcome ZEPHRIN_GUARDED_BY(lock);

    void fail(const std::string& reason) ZEPHRIN_EXCLUDES(lock) {
        MutexLock guard(lock);
        if (!outcome.failure) outcome.failure = reason;
    }
};

// One browser's callback context: the shared state and the type the browser was made for.
struct BrowserContext {
    BrowseState* state;
    std::string serviceType;
};

// Keeps the reason when the client loses the daemon.
void onClientState(AvahiClient* client, AvahiClientState clientState, void* userdata) {
    if (clientState != AVAHI_CLIENT_FAILURE) return;
    static_cast<BrowseState*>(userdata)->fail(std::string("avahi client: ") + avahi_strerror(avahi_client_errno(client)));
}

// Adds every new service to the results, and keeps the reason of a browser failure.
void onBrowseEvent(AvahiServiceBrowser* browser, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name,
                   const char*, const char*, AvahiLookupResultFlags, void* userdata) {
    auto* context = static_cast<BrowserContext*>(userdata);
    if (event == AVAHI_BROWSER_FAILURE) {
        context->state->fail("avahi browser " + context->serviceType + ": " +
                             avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
        return;
    }
    if (event != AVAHI_BROWSER_NEW || name == nullptr) return;
    MutexLock guard(context->state->lock);
    context->state->outcome.services.emplace(name, context->serviceType);
}

struct ThreadedPollDeleter {
    void operator()(AvahiThreadedPoll* poll) const { avahi_threaded_poll_free(poll); }
};
struct ClientDeleter {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};

// A duration of the given seconds.
std::chrono::duration<double> seconds(double value) { return std::chrono::duration<double>(value); }

} // namespace

const std::vector<std::string>& BonjourPrinterDiscovery::printerServiceTypes() {
    static const std::vector<std::string> types{"_ipp._tcp", "_ipps._tcp", "_pdl-datastream._tcp", "_printer._tcp"};
    return types;
}

BonjourPrinterDiscovery::BonjourPrinterDiscovery(std::vector<std::string> serviceTypes, double timeout)
    : serviceTypes_(std::move(serviceTypes)), timeout_(timeout) {}

std::unordered_set<BridgeDNSSDServiceIdentity> BonjourPrinterDiscovery::discover() const { return browse().services; }

BonjourBrowseOutcome BonjourPrinterDiscovery::browse() const {
    if (serviceTypes_.empty()) {
        std::this_thread::sleep_for(seconds(timeout_));
        return {};
    }
    BrowseState state;
    std::unique_ptr<AvahiThreadedPoll, ThreadedPollDeleter> poll(avahi_threaded_poll_new());
    if (!poll) return {{}, "avahi: cannot create the poll thread"};
    int error = 0;
    std::unique_ptr<AvahiClient, ClientDeleter> client(
        avahi_client_new(avahi_threaded_poll_get(poll.get()), static_cast<AvahiClientFlags>(0), onClientState, &state, &error));
    if (!client) return {{}, std::string("avahi client: ") + avahi_strerror(error)};

    // The poll thread is not running yet, so the browsers are made without its lock.
    std::vector<std::unique_ptr<BrowserContext>> contexts;
    std::vector<AvahiServiceBrowser*> browsers;
    for (const std::string& type : serviceTypes_) {
        contexts.push_back(std::make_unique<BrowserContext>(BrowserContext{&state, type}));
        AvahiServiceBrowser* browser = avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), "local",
                                                                 static_cast<AvahiLookupFlags>(0), onBrowseEvent, contexts.back().get());
        if (browser == nullptr) state.fail("avahi browser " + type + ": " + avahi_strerror(avahi_client_errno(client.get())));
        else browsers.push_back(browser);
    }
    if (avahi_threaded_poll_start(poll.get()) < 0) {
        for (AvahiServiceBrowser* browser : browsers) avahi_service_browser_free(browser);
        return {{}, "avahi: cannot start the poll thread"};
    }
    std::this_thread::sleep_for(seconds(timeout_));
    // Stopping joins the poll thread: no callback runs after this line.
    avahi_threaded_poll_stop(poll.get());
    for (AvahiServiceBrowser* browser : browsers) avahi_service_browser_free(browser);
    MutexLock guard(state.lock);
    return std::move(state.outcome);
}

} // namespace zephrin
