/*
 * Exercises LocalDiscoveryComposition, which turns the bridge's discoverable print queues into
 * Bonjour advertisements and hands them to a platform publisher through a serial queue. The
 * fixture supplies the queues, helper id and port through callbacks and keeps every
 * standard-output line. Each test drives start, refresh, forced publish or stop, drains the serial
 * queue, and then checks what the publisher received and which metrics, log and audit lines were
 * printed. Most tests use a stub publisher. The last two use the real publisher against a private
 * Avahi daemon and skip outside CI when that daemon cannot run.
 */
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryComposition.hpp"

#include "DNSSDTestBrowser.hpp"
#include "LocalDiscoveryTestSupport.hpp"
#include "Support/PrivateAvahi.hpp"
#include "Support/SkipUnlessCI.hpp"
#include "ZephrinDodIzozud/BridgeKernel/Constants/BridgeRuntimeConstants.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalBonjourPublisher/NetServiceBonjourServicePublisher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zephrin {
namespace {

using EventName = LocalDiscoveryPublicationEventName;
using Lines = std::vector<std::string>;
using testing::StubServicePublisher;

// This is what the port callback returns, and it appears as port=51234 in the expected lines.
constexpr std::uint16_t boundPort = 51234;

// The fourth field is not carried into LocalDiscoveryPrinterIdentity: the request check in the
// first test lists only the first three.
const BridgeQueue office{"Office_Laser", "Office Laser", "HP M404", "usb://HP/M404"};
const BridgeQueue photo{"Photo", "Photo Printer", "Canon", std::nullopt};

// A composition over a platform publisher of the test's choice, with the discoverable queues set
// by the test and the standard-output lines kept in order.
struct CompositionFixture {
    // When a publisher is passed in, `platform` stays null, so published() and fixture.platform
    // must not be used. Only the Avahi tests pass one, and they rely on the printed lines instead.
    explicit CompositionFixture(std::shared_ptr<LocalDiscoveryServicePublishing> platformPublisher = nullptr)
        : platform(platformPublisher ? nullptr : std::make_shared<StubServicePublisher>()) {
        // The queue, helper id and line callbacks take the fixture mutex because the composition
        // may call them from its serial queue while the test thread changes the values.
        composition = std::make_unique<LocalDiscoveryComposition>(LocalDiscoveryComposition::Dependencies{
            platformPublisher ? platformPublisher : platform,
            queue,
            [this] {
                MutexLock lock(mutex);
                return discoverable;
            },
            [this] {
                MutexLock lock(mutex);
                return helperID;
            },
            [] { return boundPort; },
            [this](std::string line) {
                MutexLock lock(mutex);
                lines.push_back(std::move(line));
            },
        });
    }

    void setHelperID(std::string id) {
        MutexLock lock(mutex);
        helperID = std::move(id);
    }
    void setDiscoverable(std::vector<BridgeQueue> queues) {
        MutexLock lock(mutex);
        discoverable = std::move(queues);
    }
    // Waits until every queued publication has run.
    void drain() { runAndWait(*queue, [] {}); }
    Lines takeLines() {
        MutexLock lock(mutex);
        // The taken lines are left empty, so the next call sees only lines printed after this one.
        return std::exchange(lines, {});
    }
    // Waits until a line holds the text (or 20 s pass); returns every line so far, leaving them.
    Lines waitForLine(const std::string& text) {
        // After the limit passes the lines are returned anyway, so a missing line fails the
        // caller's assertion instead of hanging the test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Lines seen;
            {
                MutexLock lock(mutex);
                // The lines are copied under the lock and searched outside it, so threads that
                // print are not held up during the search.
                seen = lines;
            }
            const bool found = std::any_of(seen.begin(), seen.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
            if (found || std::chrono::steady_clock::now() > limit) return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The service names of every publication the platform publisher received, in order.
    std::vector<Lines> published() const {
        std::vector<Lines> result;
        for (const auto& publication : platform->publications()) {
            Lines names;
            for (const auto& advertisement : publication) names.push_back(advertisement.serviceName);
            result.push_back(names);
        }
        return result;
    }

    std::shared_ptr<StubServicePublisher> platform;
    // The queue uses the composition's own label for its publisher queue.
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>(std::string(LocalDiscoveryComposition::publisherQueueLabel));
    Mutex mutex;
    std::vector<BridgeQueue> discoverable ZEPHRIN_GUARDED_BY(mutex);
    // The default id is non-blank. ARequestThatCannotBeMappedIsLoggedOnce replaces it with white
    // space.
    std::string helperID ZEPHRIN_GUARDED_BY(mutex) = "zrhelper-4c2a";
    Lines lines ZEPHRIN_GUARDED_BY(mutex);
    std::unique_ptr<LocalDiscoveryComposition> composition;
};

// A line matches when it contains the text anywhere, not only when it equals it.
bool contains(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(LocalDiscoveryCompositionTest, AdvertisesTheHelperAtStartAndThePrintersAfterTheFirstScan) {
    CompositionFixture fixture;
    fixture.composition->startLocalDiscoveryPublishing();
    // A second start is ignored: only one helper publication follows.
    fixture.composition->startLocalDiscoveryPublishing();
    fixture.drain();
    // With no discoverable queues, the publication holds the helper service alone.
    EXPECT_EQ(fixture.published(), (std::vector<Lines>{{"Lumeko助手"}}));
    const auto helper = fixture.platform->publications()[0][0];
    EXPECT_EQ(helper.port, boundPort);
    EXPECT_EQ(helper.serviceType, BridgeRuntimeConstants::bridgeRuntimeDefaults().bonjourServiceType);
    EXPECT_EQ(helper.txtRecord.values.at("version"), BridgeRuntimeConstants::bridgeVersion());
    EXPECT_EQ(helper.txtRecord.values.at("helper_id"), "zrhelper-4c2a");

    fixture.setDiscoverable({office, photo});
    fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    // Once there are printers, the publication lists only the printer services and leaves out the
    // helper service.
    EXPECT_EQ(fixture.published(), (std::vector<Lines>{{"Lumeko助手"}, {"Office Laser", "Photo Printer"}}));
    const auto request = fixture.composition->makeLocalDiscoveryPublishRequest();
    EXPECT_EQ(request.printers, (std::vector<LocalDiscoveryPrinterIdentity>{{"Office_Laser", "Office Laser", "HP M404"},
                                                                            {"Photo", "Photo Printer", "Canon"}}));
    EXPECT_EQ(request.port, boundPort);
    EXPECT_EQ(request.capabilities, LocalDiscoveryComposition::productionCapabilities());
}

// The steps show the rule. A scan republishes only when the request differs from the last one, and
// printer order counts as a difference. An empty list falls back to the helper service alone. A
// forced publish goes out even when nothing changed.
TEST(LocalDiscoveryCompositionTest, RepublishesAfterAScanOnlyWhenTheRequestChanged) {
    CompositionFixture fixture;
    // The queues are set before the start, so the start already publishes both and the first step
    // counts as unchanged.
    fixture.setDiscoverable({office, photo});
    fixture.composition->startLocalDiscoveryPublishing();
    struct Step {
        const char* what;
        std::vector<BridgeQueue> discoverable;
        bool force;
        std::optional<Lines> published;   // none: nothing is published
    };
    const Step steps[] = {
        {"the same queues in the same order", {office, photo}, false, std::nullopt},
        {"one queue paused", {photo}, false, Lines{"Photo Printer"}},
        {"unchanged again", {photo}, false, std::nullopt},
        {"no printable queue", {}, false, Lines{"Lumeko助手"}},
        {"both back", {office, photo}, false, Lines{"Office Laser", "Photo Printer"}},
        {"only the order changed", {photo, office}, false, Lines{"Photo Printer", "Office Laser"}},
        {"forced without a change", {photo, office}, true, Lines{"Photo Printer", "Office Laser"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The drain comes before the count, so any pending publication is already included in
        // `before`.
        fixture.drain();
        const std::size_t before = fixture.published().size();
        fixture.setDiscoverable(step.discoverable);
        if (step.force) fixture.composition->publishLocalDiscovery(true);
        else fixture.composition->refreshLocalDiscoveryPublishing();
        fixture.drain();
        const auto published = fixture.published();
        if (!step.published) {
            EXPECT_EQ(published.size(), before);
            continue;
        }
        // Exactly one new publication is expected, and it must be the last one.
        ASSERT_EQ(published.size(), before + 1);
        EXPECT_EQ(published.back(), *step.published);
    }
}

// A publication that fails is still remembered as the last request. Scans with the same request do
// not retry it, and a changed request goes out.
TEST(LocalDiscoveryCompositionTest, AFailedPublicationIsNotRepeatedByTheScans) {
    CompositionFixture fixture;
    fixture.setDiscoverable({office});
    // Only the next publish throws. The failed publication is not recorded, as the empty result
    // below shows.
    fixture.platform->failNextPublish(std::make_exception_ptr(LocalDiscoveryError::txtRecordRejected("Office Laser")));
    fixture.composition->startLocalDiscoveryPublishing();
    fixture.drain();
    EXPECT_TRUE(fixture.published().empty());
    // The reason comes from the error code mapper, which maps txtRecordRejected to
    // txt-record-rejected.
    EXPECT_TRUE(contains(fixture.takeLines(), "ZephrinDodIzozud audit event=local_discovery.bonjour_publish_requested outcome=rejected "
                                              "module=LocalDiscoverySurface services=1 port=51234 reason=txt-record-rejected"));

    // The same request fails the same way: the scans leave it alone, and print nothing.
    for (int scan = 0; scan < 3; ++scan) fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    EXPECT_TRUE(fixture.published().empty());
    EXPECT_TRUE(fixture.takeLines().empty());

    // A changed request is published.
    fixture.setDiscoverable({office, photo});
    fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    EXPECT_EQ(fixture.published().size(), 1u);

    // A failure the platform reports later is its own to mend (it retries, or waits for the
    // daemon): no scan withdraws and republishes.
    fixture.takeLines();
    // This stands in for a failure the platform reports after it has accepted the publication. It
    // is logged once as an error line with services=2, carrying code -26, and it does not reset
    // the remembered request, so the scans that follow publish nothing.
    fixture.platform->notify(EventName::publishFailed, 0);
    EXPECT_TRUE(contains(fixture.takeLines(), "ZephrinDodIzozud local_discovery level=error module=LocalDiscoverySurface services=2 "
                                              "port=51234 reason=net-service-publish-failed message=NetService failed to publish with code -26."));
    for (int scan = 0; scan < 3; ++scan) fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    EXPECT_EQ(fixture.published().size(), 1u);
    EXPECT_TRUE(fixture.takeLines().empty());
}

TEST(LocalDiscoveryCompositionTest, ARequestThatCannotBeMappedIsLoggedOnce) {
    CompositionFixture fixture;
    // A blank helper id makes the mapping throw invalidAdvertisement. No advertisements are built,
    // hence services=0.
    fixture.setHelperID(" \t");
    fixture.composition->startLocalDiscoveryPublishing();
    for (int scan = 0; scan < 4; ++scan) fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    // The metrics, error and audit lines come once, in this order. The four later scans repeat the
    // same request and add nothing.
    EXPECT_EQ(fixture.takeLines(),
              (Lines{"ZephrinDodIzozud metrics event=publish_failed module=LocalDiscoverySurface services=0 port=51234 reason=invalid-advertisement",
                     "ZephrinDodIzozud local_discovery level=error module=LocalDiscoverySurface services=0 port=51234 "
                     "reason=invalid-advertisement message=Local discovery Bonjour publication failed.",
                     "ZephrinDodIzozud audit event=local_discovery.bonjour_publish_requested outcome=rejected module=LocalDiscoverySurface "
                     "services=0 port=51234 reason=invalid-advertisement"}));
    EXPECT_TRUE(fixture.published().empty());
}

TEST(LocalDiscoveryCompositionTest, StopWithdrawsEverythingOnceAndPrintsItsLines) {
    CompositionFixture fixture;
    fixture.setDiscoverable({office, photo});
    // Before the start, a scan publishes nothing.
    fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.composition->startLocalDiscoveryPublishing();
    fixture.drain();
    EXPECT_EQ(fixture.published().size(), 1u);
    const Lines published = fixture.takeLines();
    // The metrics line comes first and the audit line last.
    EXPECT_EQ(published.front(), "ZephrinDodIzozud metrics event=publish_requested module=LocalDiscoverySurface services=2 port=51234 reason=-");
    EXPECT_EQ(published.back(), "ZephrinDodIzozud audit event=local_discovery.bonjour_publish_requested outcome=accepted "
                                "module=LocalDiscoverySurface services=2 port=51234 reason=-");

    // Stopping runs synchronously, so its lines are checked without a drain.
    fixture.composition->stopLocalDiscoveryPublishingIfNeeded();
    const std::string withdrawn[] = {
        "ZephrinDodIzozud metrics event=stopped module=LocalDiscoverySurface services=0 port=51234 reason=-",
        "ZephrinDodIzozud local_discovery level=info module=LocalDiscoverySurface services=0 port=51234 reason=- message=NetService stopped.",
    };
    // The per-service stopped pair appears twice, matching the two advertised services. The
    // overall stop lines follow: the metrics line shows port=- and the log and audit lines show
    // port=0.
    EXPECT_EQ(fixture.takeLines(),
              (Lines{withdrawn[0], withdrawn[1], withdrawn[0], withdrawn[1],
                     "ZephrinDodIzozud metrics event=stopped module=LocalDiscoverySurface services=0 port=- reason=-",
                     "ZephrinDodIzozud local_discovery level=info module=LocalDiscoverySurface services=0 port=0 reason=- message=Local "
                     "discovery Bonjour services stopped.",
                     "ZephrinDodIzozud audit event=local_discovery.bonjour_publish_stopped outcome=accepted module=LocalDiscoverySurface "
                     "services=0 port=0 reason=-"}));
    EXPECT_FALSE(fixture.composition->didStartLocalDiscoveryPublishing());

    // A second stop and a later scan do nothing: no lines, a single platform stop, and no new
    // publication.
    fixture.composition->stopLocalDiscoveryPublishingIfNeeded();
    fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    EXPECT_TRUE(fixture.takeLines().empty());
    EXPECT_EQ(fixture.platform->stops(), 1);
    EXPECT_EQ(fixture.published().size(), 1u);
}

TEST(LocalDiscoveryCompositionTest, OnceGoneItPublishesAndWritesNothing) {
    CompositionFixture fixture;
    fixture.composition->startLocalDiscoveryPublishing();
    fixture.drain();
    fixture.takeLines();

    // Hold the queue so that a publication is still queued when the composition goes away.
    Mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    // This task blocks the serial queue until `open` is set, so the forced publication below waits
    // behind it.
    fixture.queue->post([&] {
        MutexLock lock(gateMutex);
        lock.wait(gateChanged, [&] { return open; });
    });
    fixture.composition->publishLocalDiscovery(true);
    // The composition is destroyed while its publication is still queued.
    fixture.composition.reset();
    {
        MutexLock lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    fixture.drain();
    // Only the publication from the start was received, so the queued task published nothing once
    // the composition was gone.
    EXPECT_EQ(fixture.platform->publications().size(), 1u);

    fixture.platform->notify(EventName::publishFailed, 0);
    // A platform event that arrives after the destruction prints no line.
    EXPECT_TRUE(fixture.takeLines().empty());
}

// These substrings match the success line and the service failure line whatever the port or code
// in them.
const std::string publishedLine = "message=Local discovery Bonjour services published.";
const std::string serviceFailedLine = "reason=net-service-publish-failed message=NetService failed to publish with code";

std::size_t countContaining(const Lines& lines, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Short waits between the platform publisher's tries while there is no bus, so no test sleeps
// through the production back-off.
std::shared_ptr<NetServiceBonjourServicePublisher> quickRetryingPublisher() {
    using namespace std::chrono_literals;
    return std::make_shared<NetServiceBonjourServicePublisher>(InfrastructureSupport::noop(),
                                                               NetServiceBonjourServicePublisher::RetryDelays{50ms, 200ms});
}

// The system bus is isolated first, so the publisher cannot reach Avahi and reports a failure.
// Once a private Avahi starts, the publisher's own retries bring the helper service up without any
// scan.
TEST(LocalDiscoveryCompositionTest, WithoutAvahiTheBridgeAppearsOnceAvahiRunsWithoutAScan) {
    testing::PrivateAvahi::isolateSystemBus();
    CompositionFixture fixture(quickRetryingPublisher());
    fixture.composition->startLocalDiscoveryPublishing();
    fixture.drain();
    const Lines failed = fixture.waitForLine(serviceFailedLine);
    EXPECT_TRUE(contains(failed, "level=error module=LocalDiscoverySurface services=1 port=51234 reason=net-service-publish-failed"));
    EXPECT_EQ(countContaining(failed, publishedLine), 0u);

    // The skip comes after the failure half, so that half runs even where no Avahi can be started.
    if (const auto reason = testing::PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    const testing::PrivateAvahi avahi;
    // The browser finds the helper service by name, with the bound port and service_role=helper in
    // its TXT record.
    const auto seen = testing::DNSSDTestBrowser(BridgeRuntimeConstants::bridgeRuntimeDefaults().bonjourServiceType).waitForNames({"Lumeko助手"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->second.port, boundPort);
    EXPECT_EQ(seen.begin()->second.txt.at("service_role"), "helper");
    EXPECT_EQ(countContaining(fixture.waitForLine(publishedLine), publishedLine), 1u);
    fixture.composition->stopLocalDiscoveryPublishingIfNeeded();
    // The lines were never taken before this point, so the result still holds the accepted audit
    // line printed at the start: the request was accepted even though there was no bus.
    EXPECT_TRUE(contains(fixture.takeLines(), "ZephrinDodIzozud audit event=local_discovery.bonjour_publish_requested outcome=accepted "
                                              "module=LocalDiscoverySurface services=1 port=51234 reason=-"));
}

TEST(LocalDiscoveryCompositionTest, WhileTheDaemonIsStoppedScansPrintNothingAndItsReturnPublishesOnce) {
    if (const auto reason = testing::PrivateAvahi::unavailableReason()) ZEPHRIN_SKIP_UNLESS_CI(*reason);
    testing::PrivateAvahi avahi;
    CompositionFixture fixture(quickRetryingPublisher());
    fixture.setDiscoverable({office});
    fixture.composition->startLocalDiscoveryPublishing();
    // A scan right after the start still produces only one published line.
    fixture.composition->refreshLocalDiscoveryPublishing();
    fixture.drain();
    ASSERT_EQ(countContaining(fixture.waitForLine(publishedLine), publishedLine), 1u);
    const std::string type = BridgeRuntimeConstants::bridgeRuntimeDefaults().bonjourServiceType;
    ASSERT_EQ(testing::DNSSDTestBrowser(type).waitForNames({"Office Laser"}).size(), 1u);
    fixture.takeLines();

    // The daemon goes away: its loss is logged once, and no scan adds a line while the client
    // library waits for the daemon on the bus.
    avahi.stopResponder();
    fixture.waitForLine(serviceFailedLine);
    // The sleep between scans gives the publisher's retries time to print, if they would.
    for (int scan = 0; scan < 5; ++scan) {
        fixture.composition->refreshLocalDiscoveryPublishing();
        fixture.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Lines whileStopped = fixture.takeLines();
    // Exactly two lines appear while the daemon is stopped. One of them is the service failure
    // line, and code -23 appears in exactly one line.
    EXPECT_EQ(whileStopped.size(), 2u) << ::testing::PrintToString(whileStopped);
    EXPECT_EQ(countContaining(whileStopped, serviceFailedLine), 1u);
    EXPECT_EQ(countContaining(whileStopped, "-23."), 1u);

    // The daemon is back: the same services are registered again and published once.
    avahi.startResponder();
    EXPECT_EQ(testing::DNSSDTestBrowser(type).waitForNames({"Office Laser"}).size(), 1u);
    const Lines back = fixture.waitForLine(publishedLine);
    EXPECT_EQ(countContaining(back, publishedLine), 1u);
    EXPECT_EQ(countContaining(back, "message=Local discovery Bonjour publication requested."), 0u);
    EXPECT_EQ(countContaining(back, "level=error"), 0u);
    fixture.composition->stopLocalDiscoveryPublishingIfNeeded();
}

} // namespace
} // namespace zephrin
