/*
 * Exercises the local discovery publisher end to end against a stub platform publisher, with
 * diagnostics on a test-controlled clock and with log, metrics and audit outlets that record every
 * call. A fixture wires these together and appends each outlet call to one ordered trace, so tests
 * can check both the diagnostic event sequence and the order in which the outlets fire. On
 * publish, the stub answers with "stopped" for each service it held, then "publish_requested" for
 * each new service, then "published" for each unless confirmations are held back. Tests then
 * inject later notifications through the stub to drive confirmation, loss, failure and stop. A
 * last test checks the diagnostics event buffer and its JSON on their own.
 */
#include "ZephrinDodIzozud/Interaction/LocalDiscoverySurface/LocalDiscoveryPublisher.hpp"

#include "LocalDiscoveryTestSupport.hpp"
#include "ZephrinDodIzozud/Bootstrap/LocalDiscoveryComposition.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using EventName = LocalDiscoveryPublicationEventName;
using testing::StubServicePublisher;

// A publisher over the stub platform publisher whose outlets keep every event, plus one ordered
// trace of which outlet was called ("metrics:<event>", "log:<level>", "audit:<outcome>").
struct PublisherFixture {
    // Shared with every publisher the fixture builds, so a test can still hold confirmations,
    // inject failures and deliver late notifications through it afterwards.
    std::shared_ptr<StubServicePublisher> platform = std::make_shared<StubServicePublisher>();
    LocalDiscoveryConfiguration configuration = LocalDiscoveryComposition::productionConfiguration("_zephrin-bridge._tcp", "1.0.0");
    // A fixed instant returned by the diagnostics clock, which lets tests compare occurredAt
    // exactly.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1796032800s);
    // The clock lambda captures this, as do the outlet lambdas below, so a fixture must stay where
    // it was built; a copied or moved fixture would leave them pointing at the old one.
    std::shared_ptr<LocalDiscoveryDiagnostics> diagnostics =
        std::make_shared<LocalDiscoveryDiagnostics>(configuration, [this] { return now; });
    std::vector<LocalDiscoveryLogEvent> logs;
    std::vector<LocalDiscoveryMetricsEvent> metrics;
    std::vector<LocalDiscoveryAuditEvent> audits;
    std::vector<std::string> trace;

    // Each call builds a fresh publisher over the same platform, diagnostics and outlets, which is
    // why a second publisher() in one test still sees the services the first one left held on the
    // platform.
    LocalDiscoveryPublisher publisher() {
        LocalDiscoveryPublisher::Dependencies dependencies{
            platform,
            configuration,
            LocalDiscoveryLogger{[this](const LocalDiscoveryLogEvent& event) {
                logs.push_back(event);
                // The trace entry is written right after the event is stored, so the trace order
                // mirrors the order in which the publisher calls its outlets.
                trace.push_back("log:" + std::string(rawValue(event.level)));
            }},
            diagnostics,
            LocalDiscoveryMetricsRecorder{[this](const LocalDiscoveryMetricsEvent& event) {
                metrics.push_back(event);
                trace.push_back("metrics:" + std::string(rawValue(event.name)));
            }},
            LocalDiscoveryAuditSink{[this](const LocalDiscoveryAuditEvent& event) {
                audits.push_back(event);
                trace.push_back("audit:" + std::string(rawValue(event.outcome)));
            }},
        };
        return LocalDiscoveryPublisher(std::move(dependencies), LocalDiscoveryBonjourMapper(configuration));
    }

    // Port 8742 is what the audit and log assertions later read back as port; the second element
    // of each printer identity is what recorded events show as serviceName.
    static LocalDiscoveryPublishRequest request(std::vector<LocalDiscoveryPrinterIdentity> printers, std::string helperID = "zrhelper-1") {
        return {std::move(helperID), std::move(printers), 8742, LocalDiscoveryComposition::productionCapabilities()};
    }

    // "<name> <service or -> <count>" of every recorded event, oldest first.
    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        for (const auto& event : diagnostics->recentEvents())
            lines.push_back(event.name + " " + event.serviceName.value_or("-") + " " + std::to_string(event.serviceCount));
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST(LocalDiscoveryPublisherTest, RecordsAPublicationStepByStepThroughEveryOutlet) {
    PublisherFixture fixture;
    fixture.publisher().publish(PublisherFixture::request({{"A_q", "Alpha", "m"}, {"B_q", "Beta", "m"}}));

    // The expected order is one publication-wide request, one request per service, one
    // confirmation per service, then the publication-wide "published" once both services are
    // confirmed.
    EXPECT_EQ(fixture.recorded(), (Lines{"publish_requested - 2", "publish_requested Alpha 2", "publish_requested Beta 2",
                                         "published Alpha 2", "published Beta 2", "published - 2"}));
    // Each recorded event goes to metrics first and then to the log, six pairs in all, and the
    // single accepted audit comes only after the publication as a whole is published.
    EXPECT_EQ(fixture.trace, (Lines{"metrics:publish_requested", "log:info", "metrics:publish_requested", "log:info",
                                    "metrics:publish_requested", "log:info", "metrics:published", "log:info", "metrics:published",
                                    "log:info", "metrics:published", "log:info", "audit:accepted"}));
    EXPECT_EQ(fixture.audits.back(), (LocalDiscoveryAuditEvent{LocalDiscoveryAuditEventName::bonjourPublishRequested,
                                                               LocalDiscoveryAuditOutcome::accepted, "LocalDiscoverySurface", 2, 8742,
                                                               std::nullopt}));
    EXPECT_EQ(fixture.logs.front(), (LocalDiscoveryLogEvent{LocalDiscoveryLogLevel::info, "LocalDiscoverySurface", 2, 8742, std::nullopt,
                                                            "Local discovery Bonjour publication requested."}));
    const auto first = fixture.diagnostics->recentEvents().front();
    EXPECT_EQ(first.serviceType, "_zephrin-bridge._tcp");
    EXPECT_EQ(first.occurredAt, fixture.now);
    EXPECT_EQ(fixture.diagnostics->latestAdvertisements().size(), 2u);

    // Republishing one printer withdraws both old services before the new one is requested.
    fixture.publisher().publish(PublisherFixture::request({{"C_q", "Gamma", "m"}}));
    // The first publication produced six lines, so the slice from index 6 holds only the
    // republication; the stub withdraws Alpha and Beta with count 0 after the publication-wide
    // request and before Gamma is requested.
    const Lines all = fixture.recorded();
    EXPECT_EQ(Lines(all.begin() + 6, all.end()), (Lines{"publish_requested - 1", "stopped Alpha 0", "stopped Beta 0",
                                                         "publish_requested Gamma 1", "published Gamma 1", "published - 1"}));
    ASSERT_EQ(fixture.diagnostics->latestAdvertisements().size(), 1u);
    EXPECT_EQ(fixture.diagnostics->latestAdvertisements()[0].serviceName, "Gamma");
}

TEST(LocalDiscoveryPublisherTest, APublicationIsPublishedOnlyOnceThePlatformConfirmedEveryService) {
    PublisherFixture fixture;
    // With confirmations held, the stub emits only "stopped" and "publish_requested" on publish,
    // so every "published" below comes from notify.
    fixture.platform->holdConfirmations();
    const LocalDiscoveryPublisher publisher = fixture.publisher();
    publisher.publish(PublisherFixture::request({{"A_q", "Alpha", "m"}, {"B_q", "Beta", "m"}}));
    // No daemon has confirmed anything yet: requested and failed, never published.
    fixture.platform->notify(EventName::publishFailed, 0);
    fixture.platform->notify(EventName::publishFailed, 1);
    // Service 0 is confirmed but service 1 has only failed, so the publication is not yet
    // published: there is no audit and there are no latest advertisements.
    fixture.platform->notify(EventName::published, 0);
    EXPECT_EQ(fixture.recorded(), (Lines{"publish_requested - 2", "publish_requested Alpha 2", "publish_requested Beta 2",
                                         "publish_failed Alpha 2", "publish_failed Beta 2", "published Alpha 2"}));
    EXPECT_TRUE(fixture.audits.empty());
    EXPECT_TRUE(fixture.diagnostics->latestAdvertisements().empty());

    // The daemon runs and confirms the second service too: the publication is published, once.
    fixture.trace.clear();
    // The first confirmation of service 1 completes the set and yields the publication-wide
    // published log and an accepted audit; the repeated one is recorded only as a per-service
    // event, with no second audit.
    fixture.platform->notify(EventName::published, 1);
    fixture.platform->notify(EventName::published, 1);
    EXPECT_EQ(fixture.trace, (Lines{"metrics:published", "log:info", "metrics:published", "log:info", "audit:accepted",
                                    "metrics:published", "log:info"}));
    // The second-to-last log is the publication-wide one, because the duplicate confirmation
    // appended one more log after it.
    EXPECT_EQ(fixture.logs[fixture.logs.size() - 2].message, "Local discovery Bonjour services published.");
    EXPECT_EQ(fixture.audits.back().serviceCount, 2);
    EXPECT_EQ(fixture.diagnostics->latestAdvertisements().size(), 2u);

    // The daemon restarts: lost and restored, the publication is published again.
    fixture.trace.clear();
    // A failure of service 0 after publication counts as a loss; its next confirmation makes every
    // service confirmed again, so the publication-wide published event and an accepted audit
    // follow once more.
    fixture.platform->notify(EventName::publishFailed, 0);
    fixture.platform->notify(EventName::published, 0);
    EXPECT_EQ(fixture.trace, (Lines{"metrics:publish_failed", "log:error", "metrics:published", "log:info", "metrics:published", "log:info",
                                    "audit:accepted"}));
}

TEST(LocalDiscoveryPublisherTest, AFailedPublicationLeavesThePreviousOneInPlace) {
    struct Case {
        const char* what;
        LocalDiscoveryPublishRequest request;
        std::exception_ptr platformError;
        std::string expected;   // the failure event as "<name> - <count>"
        std::string reason;
        // This is false when mapping rejects the request before the platform is called, and then
        // no publication-wide request is recorded.
        bool reachesPlatform;
    };
    // The first case passes a whitespace-only helper identifier and no platform error, since
    // mapping fails first; the other two let the stub throw.
    const Case cases[] = {
        {"an empty helper identifier fails the mapping", PublisherFixture::request({{"A", "A", ""}, {"B", "B", ""}}, " \t"), nullptr,
         "publish_failed - 2", "invalid-advertisement", false},
        {"a refused TXT record", PublisherFixture::request({{"A", "A", ""}}),
         std::make_exception_ptr(LocalDiscoveryError::txtRecordRejected("A")), "publish_failed - 1", "txt-record-rejected", true},
        {"any other error of the platform", PublisherFixture::request({}), std::make_exception_ptr(std::runtime_error("no memory")),
         "publish_failed - 1", "publication-failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PublisherFixture fixture;
        // A successful earlier publication is set up so each case can check that the failure
        // leaves it in place.
        fixture.publisher().publish(PublisherFixture::request({{"Old", "Old", ""}}));
        // Counting that publication's events lets the comparison below cover only the failing
        // attempt.
        const std::size_t before = fixture.recorded().size();
        fixture.trace.clear();
        // A null exception_ptr leaves the stub's next publish unfailed, which suits the mapping
        // case that never reaches it.
        fixture.platform->failNextPublish(c.platformError);

        fixture.publisher().publish(c.request);

        const Lines all = fixture.recorded();
        const Lines expected = c.reachesPlatform ? Lines{"publish_requested - 1", c.expected} : Lines{c.expected};
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expected);
        EXPECT_EQ(fixture.trace.back(), "audit:rejected");
        EXPECT_EQ(fixture.logs.back().level, LocalDiscoveryLogLevel::error);
        EXPECT_EQ(fixture.logs.back().reasonCode, c.reason);
        EXPECT_EQ(fixture.logs.back().message, "Local discovery Bonjour publication failed.");
        EXPECT_EQ(fixture.audits.back().reasonCode, c.reason);
        EXPECT_EQ(fixture.audits.back().port, 8742);
        // The stub throws before recording, so only the earlier publication is stored, and no stop
        // was sent to withdraw it.
        EXPECT_EQ(fixture.platform->publications().size(), 1u);
        EXPECT_EQ(fixture.platform->stops(), 0);
        ASSERT_EQ(fixture.diagnostics->latestAdvertisements().size(), 1u);
        EXPECT_EQ(fixture.diagnostics->latestAdvertisements()[0].serviceName, "Old");
    }
}

TEST(LocalDiscoveryPublisherTest, StopsAndReportsLaterPlatformNotifications) {
    PublisherFixture fixture;
    const LocalDiscoveryPublisher publisher = fixture.publisher();
    // Stopping with nothing published still records a publication-wide stopped event with count 0
    // and an accepted audit.
    publisher.stopPublishing();
    EXPECT_EQ(fixture.recorded(), (Lines{"stopped - 0"}));
    // Diagnostics and metrics leave the port empty here, while the log and the audit report it as
    // 0.
    EXPECT_EQ(fixture.diagnostics->recentEvents()[0].port, std::nullopt);
    EXPECT_EQ(fixture.logs.back().port, 0);
    EXPECT_EQ(fixture.metrics.back().port, std::nullopt);
    EXPECT_EQ(fixture.audits.back(), (LocalDiscoveryAuditEvent{LocalDiscoveryAuditEventName::bonjourPublishStopped,
                                                               LocalDiscoveryAuditOutcome::accepted, "LocalDiscoverySurface", 0, 0,
                                                               std::nullopt}));

    publisher.publish(PublisherFixture::request({{"A", "Alpha", ""}}));
    fixture.trace.clear();
    // These go straight to the sink the stub kept from the last publish; the failure is logged at
    // error level with the platform's own message.
    fixture.platform->notify(EventName::publishFailed, 0);
    fixture.platform->notify(EventName::stopped, 0);
    EXPECT_EQ(fixture.trace, (Lines{"metrics:publish_failed", "log:error", "metrics:stopped", "log:info"}));
    EXPECT_EQ(fixture.logs[fixture.logs.size() - 2].message, "NetService failed to publish with code -26.");

    // Stop clears the stub's stored sink and its held services, and the publisher's latest
    // advertisements become empty.
    publisher.stopPublishing();
    EXPECT_TRUE(fixture.diagnostics->latestAdvertisements().empty());
    // The platform publisher dropped its sink: a late notification reaches nobody.
    fixture.trace.clear();
    fixture.platform->notify(EventName::published, 0);
    EXPECT_TRUE(fixture.trace.empty());
}

TEST(LocalDiscoveryDiagnosticsTest, KeepsTheNewestEventsAsJSON) {
    LocalDiscoveryConfiguration configuration = LocalDiscoveryComposition::productionConfiguration("_t._tcp", "1");
    auto now = std::chrono::system_clock::time_point(1796032800s);
    LocalDiscoveryDiagnostics diagnostics(configuration, [&] { return now; });
    // Fifty-one events, one second apart, overflow a buffer that keeps fifty, so the oldest,
    // "Service 0", is dropped.
    for (int index = 0; index < 51; ++index) {
        now += 1s;
        diagnostics.recordPublicationEvent({EventName::stopped, "Service " + std::to_string(index), std::nullopt, 0, 631, std::nullopt,
                                            std::nullopt});
    }
    const auto events = diagnostics.recentEvents();
    ASSERT_EQ(events.size(), 50u);
    EXPECT_EQ(events.front().serviceName, "Service 1");
    EXPECT_EQ(events.back().serviceName, "Service 50");
    // Only the keys shown appear in the JSON; occurredAt is written to the millisecond with a Z
    // suffix and reflects the fifty-one one-second steps.
    EXPECT_EQ(events.back().json().dump(),
              R"({"name":"stopped","occurredAt":"2026-11-30T10:00:51.000Z","serviceName":"Service 50","serviceCount":0,"port":631})");
}

} // namespace
} // namespace zephrin
