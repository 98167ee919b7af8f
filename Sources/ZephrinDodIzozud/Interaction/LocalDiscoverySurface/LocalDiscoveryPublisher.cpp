/*
 * Runs one publication. It maps the request, records a publishRequested step, then hands the
 * advertisements and a recording sink to the platform publisher. It reports published once the
 * platform's confirmations and publish's own return agree. EventOutlets bundles diagnostics,
 * metrics and logger so lambdas capture copies of those rather than the publisher. A
 * PublicationConfirmation, shared through a shared_ptr, decides under its own mutex the moment the
 * published step and accepted audit go out. A failure at mapping or at handover becomes a
 * publishFailed step plus a rejected audit event.
 */
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublisher.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <set>

namespace zephrin {
namespace {

using EventName = LocalDiscoveryPublicationEventName;

// The outlets one recorded event reaches.
struct EventOutlets {
    std::string moduleName;
    std::shared_ptr<LocalDiscoveryDiagnostics> diagnostics;
    LocalDiscoveryMetricsRecorder metrics;
    LocalDiscoveryLogger logger;

    // Diagnostics, then metrics, then log (at level error for a failure).
    void record(const LocalDiscoveryPublicationEvent& event) const {
        diagnostics->recordPublicationEvent(event);
        metrics.record(LocalDiscoveryMetricsEvent{event.name, moduleName, event.serviceCount, event.port, event.reasonCode});
        // A missing port logs as 0, and a missing message falls back to a generic sentence.
        logger.record(LocalDiscoveryLogEvent{
            event.name == EventName::publishFailed ? LocalDiscoveryLogLevel::error : LocalDiscoveryLogLevel::info, moduleName,
            event.serviceCount, event.port.value_or(0), event.reasonCode,
            event.message.value_or("Local discovery publication event recorded.")});
    }
};

EventOutlets outletsOf(const LocalDiscoveryPublisher::Dependencies& dependencies) {
    return {dependencies.configuration.moduleName, dependencies.diagnostics, dependencies.metrics, dependencies.logger};
}

// Which services of one publication the platform has confirmed. The publication counts as published
// once every service is confirmed and publish has returned; a failure or stop of a service makes it
// unconfirmed again, so a publication the daemon takes back and later restores is reported again.
class PublicationConfirmation {
public:
    explicit PublicationConfirmation(std::size_t serviceCount) : serviceCount_(serviceCount) {}

    // Takes one platform event; true when it completes the publication.
    bool record(const LocalDiscoveryPublicationEvent& event) ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        // Events without a service name are counted under the empty name, so all of them share one
        // slot in the set.
        const std::string name = event.serviceName.value_or("");
        switch (event.name) {
        // Being a set, a repeated published for the same service counts only once.
        case EventName::published: confirmed_.insert(name); break;
        case EventName::publishFailed:
        case EventName::stopped:
            // Any failure, or a stop of a confirmed service, allows reporting again. With 2
            // services both confirmed and reported, a stopped for one leaves 1 < 2 confirmed and
            // clears reported_. Its later published brings the count back to 2 and reports once
            // more. A stop of an unconfirmed service leaves reported_ alone.
            if (confirmed_.erase(name) > 0 || event.name == EventName::publishFailed) reported_ = false;
            break;
        case EventName::publishRequested: break;
        }
        return completes();
    }

    // Called once publish has returned; true when the platform confirmed everything meanwhile.
    bool arm() ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        // armed_ stays true from now on, so later platform events alone can complete the
        // publication.
        armed_ = true;
        return completes();
    }

private:
    bool completes() ZEPHRIN_REQUIRES(mutex_) {
        // Requires publish to have returned, no report since the last reset, and at least
        // serviceCount_ distinct names. Setting reported_ here makes a second call return false.
        if (!armed_ || reported_ || confirmed_.size() < serviceCount_) return false;
        reported_ = true;
        return true;
    }

    const std::size_t serviceCount_;
    Mutex mutex_;
    std::set<std::string> confirmed_ ZEPHRIN_GUARDED_BY(mutex_);
    bool armed_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    bool reported_ ZEPHRIN_GUARDED_BY(mutex_) = false;
};

// The fixed sentence of each of the publisher's own events.
std::string ownMessage(EventName name) {
    switch (name) {
    case EventName::publishRequested: return "Local discovery Bonjour publication requested.";
    case EventName::published: return "Local discovery Bonjour services published.";
    case EventName::publishFailed: return "Local discovery Bonjour publication failed.";
    case EventName::stopped: return "Local discovery Bonjour services stopped.";
    }
    return {};
}

} // namespace

LocalDiscoveryPublisher::LocalDiscoveryPublisher(Dependencies dependencies, LocalDiscoveryBonjourMapper mapper,
                                                 LocalDiscoveryErrorCodeMapper errorCodeMapper)
    : dependencies_(std::move(dependencies)), mapper_(std::move(mapper)), errorCodeMapper_(errorCodeMapper) {}

void LocalDiscoveryPublisher::publish(const LocalDiscoveryPublishRequest& request) const {
    std::vector<LocalDiscoveryServiceAdvertisement> advertisements;
    try {
        // A mapping failure stops before any requested step or platform call, so nothing is
        // published or withdrawn. The failure counts the request's printers as its services.
        advertisements = mapper_.advertisements(request);
    } catch (...) {
        recordFailure(std::current_exception(), static_cast<int>(request.printers.size()), request.port);
        return;
    }
    const int count = static_cast<int>(advertisements.size());
    recordPublicationEvent(ownEvent(EventName::publishRequested, count, request.port, std::nullopt));
    // Shared by the sink and this call, because the platform may confirm services before or after
    // publish returns.
    auto confirmation = std::make_shared<PublicationConfirmation>(advertisements.size());
    // Captures copies of the outlets, audit sink, advertisements and published event. This lets it
    // run after publish has returned, on whichever thread delivers the completing confirmation.
    auto reportPublished = [outlets = outletsOf(dependencies_), audit = dependencies_.audit, advertisements, port = request.port,
                            published = ownEvent(EventName::published, count, request.port, std::nullopt), count] {
        outlets.diagnostics->setLatestAdvertisements(advertisements);
        outlets.record(published);
        audit.record(LocalDiscoveryAuditEvent{LocalDiscoveryAuditEventName::bonjourPublishRequested, LocalDiscoveryAuditOutcome::accepted,
                                              outlets.moduleName, count, port, std::nullopt});
    };
    // Only the daemon's confirmation of every service makes the publication published, whenever it comes.
    LocalDiscoveryPublicationEventSink sink = [outlets = outletsOf(dependencies_), confirmation,
                                               reportPublished](const LocalDiscoveryPublicationEvent& event) {
        outlets.record(event);
        // The platform's own event is recorded first, so the service's published step precedes the
        // publication's published step.
        if (confirmation->record(event)) reportPublished();
    };
    try {
        dependencies_.servicePublisher->publish(advertisements, std::move(sink));
    } catch (...) {
        // Returning before arm means armed_ stays false, so completes never reports and the
        // diagnostics keep the previous list.
        recordFailure(std::current_exception(), count, request.port);
        return;
    }
    // Handles the case where every confirmation arrived while publish ran; otherwise the sink
    // reports when the last one arrives.
    if (confirmation->arm()) reportPublished();
}

void LocalDiscoveryPublisher::stopPublishing() const {
    // The platform stop runs first with a plain recording sink. After it, the latest list is
    // cleared, then the stopped step and audit event follow.
    dependencies_.servicePublisher->stop(eventSink());
    dependencies_.diagnostics->setLatestAdvertisements({});
    recordPublicationEvent(ownEvent(EventName::stopped, 0, std::nullopt, std::nullopt));
    dependencies_.audit.record(LocalDiscoveryAuditEvent{LocalDiscoveryAuditEventName::bonjourPublishStopped,
                                                        LocalDiscoveryAuditOutcome::accepted, dependencies_.configuration.moduleName, 0, 0,
                                                        std::nullopt});
}

void LocalDiscoveryPublisher::recordFailure(const std::exception_ptr& error, int serviceCount, std::uint16_t port) const {
    // Copied into a std::string because the mapper returns a string_view and the text is stored in
    // two events.
    const std::string reasonCode(errorCodeMapper_.reasonCode(error));
    recordPublicationEvent(ownEvent(EventName::publishFailed, serviceCount, port, reasonCode));
    dependencies_.audit.record(LocalDiscoveryAuditEvent{LocalDiscoveryAuditEventName::bonjourPublishRequested,
                                                        LocalDiscoveryAuditOutcome::rejected, dependencies_.configuration.moduleName,
                                                        serviceCount, port, reasonCode});
}

void LocalDiscoveryPublisher::recordPublicationEvent(const LocalDiscoveryPublicationEvent& event) const {
    outletsOf(dependencies_).record(event);
}

LocalDiscoveryPublicationEventSink LocalDiscoveryPublisher::eventSink() const {
    return [outlets = outletsOf(dependencies_)](const LocalDiscoveryPublicationEvent& event) { outlets.record(event); };
}

LocalDiscoveryPublicationEvent LocalDiscoveryPublisher::ownEvent(EventName name, int serviceCount, std::optional<std::uint16_t> port,
                                                                 std::optional<std::string> reasonCode) const {
    // The message is the fixed sentence for name, so the logger's fallback text never applies to
    // the publisher's own events.
    return {name, std::nullopt, dependencies_.configuration.serviceType, serviceCount, port, std::move(reasonCode), ownMessage(name)};
}

} // namespace zephrin
