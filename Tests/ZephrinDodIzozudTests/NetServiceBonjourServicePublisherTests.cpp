/*
 * Runs NetServiceBonjourServicePublisher against a private Avahi daemon and checks two views of
 * each publication: the events that each call's sink records, and what a DNS-SD browser of the
 * same service type sees. Advertisements come from the production mapper and capabilities, so TXT
 * records and ports are the ones the application would publish. Tests that need the daemon pass
 * the reason from PrivateAvahi::unavailableReason() to ZEPHRIN_SKIP_UNLESS_CI. The daemon-less
 * tests first call PrivateAvahi::isolateSystemBus() so that publishing fails. summary() turns
 * events into lines, so names, services and counts are compared in order.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalBonjourPublisher/NetServiceBonjourServicePublisher.hpp"

#include "DNSSDTestBrowser.hpp"
#include "LocalDiscoveryTestSupport.hpp"
#include "RecordingInfrastructureSupport.hpp"
#include "Support/PrivateAvahi.hpp"
#include "Support/SkipUnlessCI.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryComposition.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryBonjourMapper.hpp"
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zephrin {
namespace {

using EventName = LocalDiscoveryPublicationEventName;
using Events = std::vector<LocalDiscoveryPublicationEvent>;
using testing::BrowsedServices;
using testing::DNSSDTestBrowser;
using testing::PrivateAvahi;
using testing::RecordingPublicationSink;

// The mapper and every DNSSDTestBrowser use this one type, so the browser sees the services these
// tests publish.
constexpr const char* serviceType = "_zephrin-bridge._tcp";

std::vector<LocalDiscoveryServiceAdvertisement> advertisements(std::vector<LocalDiscoveryPrinterIdentity> printers) {
    const LocalDiscoveryBonjourMapper mapper(LocalDiscoveryComposition::productionConfiguration(serviceType, "1.0.0"));
    // Every service gets port 8742, which the browser checks in its results.
    return mapper.advertisements({"zrhelper-7d1f", std::move(printers), 8742, LocalDiscoveryComposition::productionCapabilities()});
}

// "<name> <service> <count>" of every event.
std::vector<std::string> summary(const Events& events) {
    std::vector<std::string> lines;
    for (const auto& event : events)
        lines.push_back(std::string(rawValue(event.name)) + " " + event.serviceName.value_or("-") + " " + std::to_string(event.serviceCount));
    return lines;
}

std::size_t countOf(const Events& events, EventName name) {
    std::size_t count = 0;
    for (const auto& event : events) count += event.name == name ? 1 : 0;
    return count;
}

using Lines = std::vector<std::string>;

TEST(NetServiceBonjourServicePublisherTest, PublishesReplacesAndWithdrawsServicesWithTheirTXTRecords) {
    if (const auto reason = PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    const PrivateAvahi avahi;
    RecordingInfrastructureSupport infrastructure;
    // The sinks outlive the publisher, which may call the last one it stored until it is destroyed.
    RecordingPublicationSink firstSink, secondSink, stopSink, idleSink;
    NetServiceBonjourServicePublisher publisher(infrastructure.support);
    DNSSDTestBrowser browser(serviceType);

    // 85 Chinese characters: 255 bytes, too long for the entries "display=…" and "ty=…", so cut to
    // the 82 and 84 whole characters that fit.
    std::string longName;
    for (int index = 0; index < 85; ++index) longName += "打";
    const auto first = advertisements({{"Office_Laser", "Office Laser", "HP M404"}, {"Photo_1", longName, "Photo Model"}});
    publisher.publish(first, firstSink.sink());
    // publish_requested events are read with no wait, so publish has reported them by the time it
    // returns; published events come later, hence waitForCount.
    EXPECT_EQ(summary(firstSink.events()),
              (Lines{"publish_requested Office Laser 2", "publish_requested " + first[1].serviceName + " 2"}));
    const Events published = firstSink.waitForCount(EventName::published, 2);
    EXPECT_EQ(countOf(published, EventName::published), 2u);
    EXPECT_EQ(published.back().message, "NetService did publish.");

    BrowsedServices seen = browser.waitForNames({"Office Laser", first[1].serviceName});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["Office Laser"].port, 8742);
    EXPECT_EQ(seen["Office Laser"].txt, first[0].txtRecord.values);
    std::map<std::string, std::string> cut = first[1].txtRecord.values;
    // 82 characters are 246 bytes, and "display=" adds 8 for 254; one more character would make
    // 257, past the 255-byte limit of a TXT entry. For "ty=", 3 + 84*3 is exactly 255.
    cut["display"] = longName.substr(0, 82 * 3);
    cut["ty"] = longName.substr(0, 84 * 3);
    EXPECT_EQ(seen[first[1].serviceName].txt, cut);

    // A changed list withdraws the old services first, and only its sink hears of it.
    const auto second = advertisements({{"Lobby", "Lobby Printer", ""}});
    publisher.publish(second, secondSink.sink());
    // The old services are reported as stopped with count 0 before the new request, and the check
    // at the next step shows the first sink hears nothing more.
    EXPECT_EQ(summary(secondSink.events()),
              (Lines{"stopped Office Laser 0", "stopped " + first[1].serviceName + " 0", "publish_requested Lobby Printer 1"}));
    EXPECT_EQ(browser.waitForNames({"Lobby Printer"}).size(), 1u);
    secondSink.waitForCount(EventName::published, 1);
    EXPECT_EQ(countOf(firstSink.events(), EventName::published), 2u);
    const auto infrastructureEvents = infrastructure.events();
    ASSERT_FALSE(infrastructureEvents.empty());
    EXPECT_EQ(infrastructureEvents.back().name, InfrastructureEventName::bonjourPublished);
    // generation "2" marks the second publication of this publisher.
    EXPECT_EQ(infrastructureEvents.back().fields.at("generation"), "2");
    EXPECT_EQ(infrastructureEvents.back().fields.at("serviceName"), "Lobby Printer");

    publisher.stop(stopSink.sink());
    EXPECT_EQ(summary(stopSink.events()), (Lines{"stopped Lobby Printer 0"}));
    // Waiting for an empty set returns once the browser sees none of the services.
    EXPECT_TRUE(browser.waitForNames({}).empty());
    // Stopping an idle publisher reports nothing.
    publisher.stop(idleSink.sink());
    EXPECT_TRUE(idleSink.events().empty());
}

TEST(NetServiceBonjourServicePublisherTest, ARefusedTXTRecordWithdrawsNothing) {
    if (const auto reason = PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    const PrivateAvahi avahi;
    RecordingPublicationSink sink;
    NetServiceBonjourServicePublisher publisher(InfrastructureSupport::noop());
    DNSSDTestBrowser browser(serviceType);
    publisher.publish(advertisements({{"Kept", "Kept Printer", ""}}), sink.sink());
    sink.waitForCount(EventName::published, 1);

    // Each key is refused by the publisher: the empty key, a key holding "=", and two keys made of
    // escaped bytes.
    for (const char* badKey : {"", "a=b", "t\xc3\xa9", "\x01"}) {
        SCOPED_TRACE(badKey);
        auto refused = advertisements({{"Fine", "Fine Printer", ""}, {"Bad", "Bad Printer", ""}});
        refused[1].txtRecord.values[badKey] = "x";
        RecordingPublicationSink refusedSink;
        try {
            publisher.publish(refused, refusedSink.sink());
            ADD_FAILURE() << "the refused record was published";
        } catch (const LocalDiscoveryError& error) {
            // The error names the service with the bad record, and the sink of that call must stay
            // silent.
            EXPECT_EQ(error, LocalDiscoveryError::txtRecordRejected("Bad Printer"));
        }
        EXPECT_TRUE(refusedSink.events().empty());
    }
    // The earlier publication is unchanged by the refused calls.
    EXPECT_EQ(summary(sink.events()), (Lines{"publish_requested Kept Printer 1", "published Kept Printer 1"}));
    EXPECT_EQ(browser.waitForNames({"Kept Printer"}).size(), 1u);
}

TEST(NetServiceBonjourServicePublisherTest, TakesAvahisAlternativeNameWhenTheNameIsTaken) {
    if (const auto reason = PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    const PrivateAvahi avahi;
    // The daemon itself holds the name first, so the publisher must accept the alternative name
    // that Avahi gives it.
    const auto taken = avahi.publish("Office Laser", serviceType, 9100);
    RecordingPublicationSink sink;
    NetServiceBonjourServicePublisher publisher(InfrastructureSupport::noop());
    DNSSDTestBrowser browser(serviceType);

    publisher.publish(advertisements({{"Office_Laser", "Office Laser", ""}}), sink.sink());

    const Events events = sink.waitForCount(EventName::published, 1);
    // publish_requested reports the name asked for, and published reports the name obtained.
    EXPECT_EQ(summary(events), (Lines{"publish_requested Office Laser 1", "published Office Laser #2 1"}));
    const BrowsedServices seen = browser.waitForNames({"Office Laser", "Office Laser #2"});
    ASSERT_EQ(seen.count("Office Laser #2"), 1u);
    EXPECT_EQ(seen.at("Office Laser #2").port, 8742);
    // The ports tell the services apart: 9100 belongs to the daemon's service, and 8742 to the
    // publisher's.
    EXPECT_EQ(seen.at("Office Laser").port, 9100);
}

TEST(NetServiceBonjourServicePublisherTest, WithoutADaemonReportsFailureAndPublishesOnceOneRuns) {
    PrivateAvahi::isolateSystemBus();
    RecordingPublicationSink failedSink, sink;
    NetServiceBonjourServicePublisher publisher(InfrastructureSupport::noop());
    const auto services = advertisements({{"Office", "Office", ""}});
    publisher.publish(services, failedSink.sink());
    const Events failed = failedSink.events();
    // Failure is reported within the publish call, since the events are read with no wait.
    ASSERT_EQ(summary(failed), (Lines{"publish_requested Office 1", "publish_failed Office 1"}));
    EXPECT_EQ(failed[1].reasonCode, "net-service-publish-failed");
    EXPECT_EQ(failed[1].message, "NetService failed to publish with code -26.");

    if (const auto reason = PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    const PrivateAvahi avahi;
    publisher.publish(services, sink.sink());
    sink.waitForCount(EventName::published, 1);
    // The failed publication is still the current one, so the new call withdraws it first.
    EXPECT_EQ(summary(sink.events()), (Lines{"stopped Office 0", "publish_requested Office 1", "published Office 1"}));
    EXPECT_EQ(DNSSDTestBrowser(serviceType).waitForNames({"Office"}).size(), 1u);
}

TEST(NetServiceBonjourServicePublisherTest, WithoutABusTriesAgainAfterLongerWaitsReportingEachTryOnce) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    PrivateAvahi::isolateSystemBus();
    Mutex mutex;
    std::vector<Clock::time_point> failures;
    // The sink runs on the publisher's retry thread, so failures is guarded by mutex.
    const LocalDiscoveryPublicationEventSink sink = [&](const LocalDiscoveryPublicationEvent& event) {
        MutexLock lock(mutex);
        if (event.name == EventName::publishFailed) failures.push_back(Clock::now());
    };
    const auto failureTimes = [&] {
        MutexLock lock(mutex);
        return failures;
    };
    const auto waitForFailures = [&](std::size_t count) {
        const auto limit = Clock::now() + 20s;
        while (failureTimes().size() < count && Clock::now() < limit) std::this_thread::sleep_for(5ms);
        return failureTimes();
    };
    // The wait starts at 40 ms and doubles up to 160 ms, giving gaps of 40, 80, 160 and 160 ms; 5
    // ms of slack allows for timer rounding.
    NetServiceBonjourServicePublisher publisher(InfrastructureSupport::noop(), {40ms, 160ms});
    publisher.publish(advertisements({{"Office", "Office", ""}}), sink);

    // One failure at the publication, then one per try: 40, 80, 160 and again 160 ms apart at least.
    const auto times = waitForFailures(5);
    ASSERT_GE(times.size(), 5u);
    const std::chrono::milliseconds waits[] = {40ms, 80ms, 160ms, 160ms};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_GE(times[i + 1] - times[i], waits[i] - 5ms) << "try " << i + 1;

    // A new publication tries at once, and reports its own failure.
    const std::size_t before = failureTimes().size();
    publisher.publish(advertisements({{"Office", "Office", ""}}), sink);
    // The count is read with no wait, so the new publication's failure is reported within the
    // publish call.
    EXPECT_GE(failureTimes().size(), before + 1);
    publisher.stop(sink);
}

TEST(NetServiceBonjourServicePublisherTest, PublishesAgainAfterTheDaemonRestarts) {
    if (const auto reason = PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    PrivateAvahi avahi;
    RecordingPublicationSink sink;
    NetServiceBonjourServicePublisher publisher(InfrastructureSupport::noop());
    publisher.publish(advertisements({{"Office", "Office", ""}}), sink.sink());
    sink.waitForCount(EventName::published, 1);

    // The publisher is not called again; it must notice the restart and publish on its own.
    avahi.restartResponder();

    const Events events = sink.waitForCount(EventName::published, 2);
    // The restart shows up as one failure, with code -23 in the message, followed by a new
    // published event for the same service.
    EXPECT_EQ(summary(events), (Lines{"publish_requested Office 1", "published Office 1", "publish_failed Office 1", "published Office 1"}));
    EXPECT_EQ(events[2].message, "NetService failed to publish with code -23.");
    EXPECT_EQ(DNSSDTestBrowser(serviceType).waitForNames({"Office"}).size(), 1u);
}

} // namespace
} // namespace zephrin
