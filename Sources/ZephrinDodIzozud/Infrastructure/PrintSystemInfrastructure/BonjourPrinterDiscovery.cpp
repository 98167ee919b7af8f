#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BonjourPrinterDiscovery.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <avahi-common/error.h>

#include "ZephrinDodIzozud/Infrastructure/Support/AvahiEventThread.hpp"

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
    std::optional<AvahiEventThread> eventThread;
    try {
        eventThread.emplace();
    } catch (const std::runtime_error& error) {
        return {{}, error.what()};
    }
    int error = 0;
    AvahiClientOwner client(
        avahi_client_new(eventThread->poll(), static_cast<AvahiClientFlags>(0), onClientState, &state, &error));
    if (!client) return {{}, std::string("avahi client: ") + avahi_strerror(error)};

    // The event thread is not running yet, so the browsers are made without its lock.
    std::vector<std::unique_ptr<BrowserContext>> contexts;
    std::vector<AvahiServiceBrowserOwner> browsers;
    for (const std::string& type : serviceTypes_) {
        contexts.push_back(std::make_unique<BrowserContext>(BrowserContext{&state, type}));
        AvahiServiceBrowserOwner browser(avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), "local",
                                                                   static_cast<AvahiLookupFlags>(0), onBrowseEvent, contexts.back().get()));
        if (!browser) state.fail("avahi browser " + type + ": " + avahi_strerror(avahi_client_errno(client.get())));
        else browsers.push_back(std::move(browser));
    }
    try {
        eventThread->start();
    } catch (const std::runtime_error& startError) {
        return {{}, startError.what()};
    }
    std::this_thread::sleep_for(seconds(timeout_));
    // Stopping joins the event thread: no callback runs after this line.
    eventThread->stop();
    browsers.clear();
    MutexLock guard(state.lock);
    return std::move(state.outcome);
}

} // namespace zephrin
