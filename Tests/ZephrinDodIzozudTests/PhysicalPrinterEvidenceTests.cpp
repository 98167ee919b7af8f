/*
 * Checks how evidence that a printer is physically present is gathered and judged.
 * QueueAvailabilityChecker runs lpinfo -v, either a fake tool or the private scheduler's real one,
 * keeps its network and direct device URIs, and caches the listing against a monotonic clock.
 * SocketPrinterProbe tries TCP connections to loopback listeners. PhysicalPrinterEvidenceSnapshot
 * decides whether a device URI is backed by the listing, by Bonjour services or by reachable
 * socket endpoints. PhysicalPrinterEvidenceCollector combines all three and records one scan
 * event. Each test sets the fake lpinfo's output and exit status before the call, and its run
 * count shows whether a call reused the cache or ran the tool again.
 */
#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PhysicalPrinterEvidenceCollector.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/SocketPrinterProbe.hpp"
#include "ZephrinDodIzozudTests/FakeTool.hpp"
#include "ZephrinDodIzozudTests/LoopbackListener.hpp"
#include "ZephrinDodIzozudTests/RecordingInfrastructureSupport.hpp"

namespace zephrin {
namespace {

using testing::TemporaryDirectory;

// A fake lpinfo -v.
class FakeLpinfo : public FakeTool {
public:
    // Gives FakeTool the tool name and the argument it answers to; each test sets what the fake
    // prints, and its exit status, through prints().
    FakeLpinfo() : FakeTool("lpinfo", "-v") {}
};

// A monotonic clock that moves only when told.
struct ManualClock {
    // The time point sits behind a shared pointer so that clocks already handed out by clock() see
    // later advance() calls; it starts one hour after the steady clock's epoch rather than at it.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + std::chrono::hours(1));
    MonotonicClock clock() const {
        // Captures the shared pointer by value, so the returned clock keeps working and keeps
        // following advance() even if this ManualClock is destroyed first.
        return [now = now] { return *now; };
    }
    // duration_cast truncates any fraction smaller than one steady_clock tick when converting the
    // fractional seconds.
    void advance(double seconds) const {
        *now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
};

// A Bonjour discovery that browses no type and waits no time: it never reaches any daemon.
BonjourPrinterDiscovery noBonjour() { return BonjourPrinterDiscovery({}, 0); }

// Traced expectations: the file and serial lines are dropped, the bare "network" and "direct"
// lines carry no URI and give nothing, the blank line is skipped, and the indented capitalised
// "Network" line still counts. The repeated usb line appears twice, so the parser keeps input
// order and does not remove duplicates.
TEST(QueueAvailabilityCheckerTest, ReadsNetworkAndDirectLinesOnly) {
    const std::string output =
        "network\n"
        "direct usb://Vendor/Model?serial=123\n"
        "file file:///dev/null\n"
        "  Network socket://192.0.2.20:9100  \n"
        "\n"
        "serial serial:/dev/ttyS0?baud=115200\n"
        "direct\n"
        "network dnssd://Office%20Laser._ipp._tcp.local./?uuid=1234\n"
        "direct usb://Vendor/Model?serial=123\n";
    EXPECT_EQ(QueueAvailabilityChecker::parseAvailableDeviceURIs(output),
              (std::vector<std::string>{"usb://Vendor/Model?serial=123", "socket://192.0.2.20:9100",
                                        "dnssd://Office%20Laser._ipp._tcp.local./?uuid=1234", "usb://Vendor/Model?serial=123"}));
}

// The listing is served from cache for 10 seconds of monotonic time. A failed run is not cached,
// so the next call runs the tool again.
TEST(QueueAvailabilityCheckerTest, ReusesASuccessfulRunForTheRefreshIntervalAndRetriesAfterAFailure) {
    FakeLpinfo lpinfo;
    ManualClock time;
    RecordingInfrastructureSupport recorder;
    const QueueAvailabilityChecker checker(PhysicalPrinterEvidenceScanBudget{}, recorder.support,
                                           std::make_shared<QueueAvailabilityCache>(), lpinfo.path(), time.clock());

    lpinfo.prints("direct usb://A/B?serial=1\n");
    EXPECT_EQ(checker.deviceListing().deviceURIs, std::vector<std::string>{"usb://A/B?serial=1"});
    lpinfo.prints("direct usb://C/D?serial=2\n");
    // 9.9 s after the first run is still inside the interval, so the fake's new output is not
    // read.
    time.advance(9.9);
    EXPECT_EQ(checker.deviceListing().deviceURIs, std::vector<std::string>{"usb://A/B?serial=1"});
    EXPECT_EQ(lpinfo.runs(), 1);

    // The clock now totals 10 s, which the checker treats as expired.
    time.advance(0.1);
    // The second argument is the exit status. A nonzero status with a connection error is an
    // ordinary failure, not a refusal.
    lpinfo.prints("lpinfo: Unable to connect to server\n", 1);
    // The failed refresh still answers with the last good listing.
    EXPECT_EQ(checker.deviceListing().deviceURIs, std::vector<std::string>{"usb://A/B?serial=1"});
    EXPECT_EQ(recorder.events().back().name, InfrastructureEventName::commandFailed);
    // The clock is not moved. The failure left nothing new cached, so this call runs lpinfo again
    // at once.
    lpinfo.prints("direct usb://C/D?serial=2\n");
    EXPECT_EQ(checker.deviceListing().deviceURIs, std::vector<std::string>{"usb://C/D?serial=2"});
    // The three runs are the first run, the failed run and the retry.
    EXPECT_EQ(lpinfo.runs(), 3);
}

// The tool path points into an empty temporary directory, so lpinfo cannot start. The listing
// comes back empty and, unlike a failing run, no event is recorded.
TEST(QueueAvailabilityCheckerTest, ALpinfoThatNeverSucceededGivesNothing) {
    RecordingInfrastructureSupport recorder;
    TemporaryDirectory directory;
    const QueueAvailabilityChecker checker(PhysicalPrinterEvidenceScanBudget{}, recorder.support, std::make_shared<QueueAvailabilityCache>(),
                                           (directory.path() / "missing-lpinfo").string(), systemMonotonicClock());
    EXPECT_TRUE(checker.deviceListing().deviceURIs.empty());
    EXPECT_TRUE(recorder.events().empty());
}

// First the real lpinfo is run against the shared private scheduler while it refuses the listing.
// Then a fake replays refusal and non-refusal answers to show which of them are cached.
TEST(QueueAvailabilityCheckerTest, ASchedulerThatRefusesTheDeviceListingIsToldApartFromOtherFailures) {
    // The private scheduler refuses the listing as Debian's policy does outside its admin group.
    testing::PrivateCupsd& scheduler = testing::PrivateCupsd::shared();
    scheduler.setDeviceListingRefused(true);
    // The destructor switches refusal off at scope exit however the test leaves, so later tests
    // that use the shared scheduler get listings again.
    struct AllowAgain {
        ~AllowAgain() { testing::PrivateCupsd::shared().setDeviceListingRefused(false); }
    } allowAgain;
    RecordingInfrastructureSupport recorder;
    const QueueAvailabilityChecker real(PhysicalPrinterEvidenceScanBudget{}, recorder.support, std::make_shared<QueueAvailabilityCache>(),
                                        QueueAvailabilityChecker::lpinfoPath, systemMonotonicClock());
    const QueueAvailabilityCache::Entry refused = real.deviceListing();
    // The scheduler's error log is printed only when the check fails, to show why no refusal was
    // seen.
    EXPECT_TRUE(refused.listingRefused) << scheduler.errorLog();
    EXPECT_TRUE(refused.deviceURIs.empty());

    // A refusal is an answer, kept like a list; any other failure is not.
    struct Case { std::string output; bool refused; };
    // Forbidden and Unauthorized replies count as refusals; a connection error does not.
    for (const Case& c : {Case{"lpinfo: Forbidden\n", true}, Case{"lpinfo: Unauthorized\n", true},
                          Case{"lpinfo: Unable to connect to server\n", false}}) {
        SCOPED_TRACE(c.output);
        FakeLpinfo lpinfo;
        lpinfo.prints(c.output, 1);
        // Each case gets its own cache, so no answer carries over between cases; the cases share
        // only the recorder.
        const QueueAvailabilityChecker checker(PhysicalPrinterEvidenceScanBudget{}, recorder.support,
                                               std::make_shared<QueueAvailabilityCache>(), lpinfo.path(), systemMonotonicClock());
        EXPECT_EQ(checker.deviceListing().listingRefused, c.refused);
        // This second call does not move the clock. A refusal is answered from the cache, giving
        // one run, while the other failure runs lpinfo again, giving two runs.
        checker.deviceListing();
        EXPECT_EQ(lpinfo.runs(), c.refused ? 1 : 2);
    }
}

// With 0.8 passed as the timeout, only the listening port answers true. The unused port, port 0
// and an empty host all give false.
TEST(SocketPrinterProbeTest, ConnectsOnlyToAListeningLoopbackPort) {
    const LoopbackListener listener;
    const std::uint16_t closedPort = LoopbackListener::unusedPort();
    EXPECT_TRUE(SocketPrinterProbe::canConnect(BridgeSocketEndpoint("127.0.0.1", listener.port()), 0.8));
    EXPECT_FALSE(SocketPrinterProbe::canConnect(BridgeSocketEndpoint("127.0.0.1", closedPort), 0.8));
    EXPECT_FALSE(SocketPrinterProbe::canConnect(BridgeSocketEndpoint("127.0.0.1", 0), 0.8));
    EXPECT_FALSE(SocketPrinterProbe::canConnect(BridgeSocketEndpoint("", listener.port()), 0.8));
}

TEST(SocketPrinterProbeTest, ProbesAllAtOnceAnswerInTheEndpointsOrder) {
    const LoopbackListener listener;
    const std::uint16_t closedPort = LoopbackListener::unusedPort();
    // Numeric addresses are waited for together, a host name is looked up on a thread of its own;
    // unusable endpoints are never tried.
    struct Case { BridgeSocketEndpoint endpoint; bool reachable; };
    const std::vector<Case> cases{{BridgeSocketEndpoint("127.0.0.1", listener.port()), true},
                                  {BridgeSocketEndpoint("127.0.0.1", closedPort), false},
                                  {BridgeSocketEndpoint("localhost", listener.port()), true},
                                  {BridgeSocketEndpoint("127.0.0.1", 0), false},
                                  {BridgeSocketEndpoint("", listener.port()), false},
                                  {BridgeSocketEndpoint("localhost", closedPort), false},
                                  {BridgeSocketEndpoint("127.0.0.1", listener.port()), true}};
    std::vector<BridgeSocketEndpoint> endpoints;
    std::vector<bool> expected;
    for (const Case& c : cases) {
        endpoints.push_back(c.endpoint);
        expected.push_back(c.reachable);
    }
    // The result lines up with the input order, and the repeated loopback endpoint at the end gets
    // its own answer instead of being merged.
    EXPECT_EQ(SocketPrinterProbe::canConnectAll(endpoints, 0.8), expected);
    // Three accepted connections, one for each reachable entry, show that the repeated endpoint
    // was connected twice.
    EXPECT_EQ(listener.acceptedConnections(), 3);
    // A zero timeout answers false for every endpoint, even the one that is listening.
    EXPECT_EQ(SocketPrinterProbe::canConnectAll(endpoints, 0), std::vector<bool>(endpoints.size(), false));
    // An empty input gives an empty result rather than an error.
    EXPECT_TRUE(SocketPrinterProbe::canConnectAll({}, 0.8).empty());
}

// The snapshot holds each kind of evidence: two lpinfo URIs, one Bonjour service, and two
// reachable socket endpoints, one of which is a .local host name.
TEST(PhysicalPrinterEvidenceSnapshotTest, SupportsAnAddressThroughEachOfItsFourRules) {
    PhysicalPrinterEvidenceSnapshot snapshot;
    snapshot.availableDeviceURIs = {"usb://Vendor/Photo/?serial=XYZ", "dnssd://Lobby%20Printer._ipp._tcp.local./?uuid=1"};
    snapshot.bonjourServices = {BridgeDNSSDServiceIdentity("Office Laser", "_ipp._tcp")};
    snapshot.reachableSocketEndpoints = {BridgeSocketEndpoint("192.0.2.20", 9100), BridgeSocketEndpoint("brn30055c7a1b2c.local", 9100)};

    struct Case { std::optional<std::string> deviceURI; bool expected; };
    const std::vector<Case> cases{
        {std::nullopt, false},
        {"", false},
        {"  \t ", false},
        {"usb://vendor/photo?serial=other", true},            // lpinfo, normalised address
        {"usb://Other/Name?serial=xyz", true},                // lpinfo, serial without regard to case
        {"usb://Vendor/Model?serial=ABC123", false},
        {"ipp://192.0.2.31/ipp/print", false},                // only lpinfo can vouch for ipp
        {"dnssd://Lobby%20Printer._ipp._tcp.local./?uuid=1", true},
        {"dnssd://Office%20Laser._ipp._tcp.local./?uuid=9", true},        // seen by Bonjour
        {"dnssd://Office%20Laser._ipps._tcp.local./", false},             // another service type
        {"dnssd://Brother%20MFC%20[30055c7a1b2c]._pdl-datastream._tcp.local./", true},   // a likely endpoint answered
        {"socket://192.0.2.20:9100", true},
        {"socket://192.0.2.20", true},
        {"socket://192.0.2.20:9101", false},
    };
    // A present URI is passed as a string_view into the case's string, which outlives the call. On
    // failure an absent URI prints as <absent>.
    for (const Case& c : cases)
        EXPECT_EQ(snapshot.hasEvidence(c.deviceURI ? std::optional<std::string_view>(*c.deviceURI) : std::nullopt), c.expected)
            << c.deviceURI.value_or("<absent>");
}

// Once the listing is refused, local-connection URIs count as present: usb, parallel, serial, and
// schemes naming usb inside them, with any letter case. Reasons such as offline-report or
// connecting-to-device block them, while none or media-empty-warning do not. Network URIs still
// need their own evidence, and this empty snapshot has none.
TEST(PhysicalPrinterEvidenceSnapshotTest, WithoutTheDeviceListingLocalPrintersCountUnlessCUPSReportsThemOffline) {
    PhysicalPrinterEvidenceSnapshot snapshot;
    snapshot.deviceListingRefused = true;
    struct Case { std::string deviceURI; std::vector<std::string> reasons; bool expected; };
    const std::vector<Case> cases{
        {"usb://EPSON/XP-850?serial=123", {"none"}, true},
        {"usb://EPSON/XP-850?serial=123", {}, true},
        {"USB://EPSON/XP-850", {"media-empty-warning"}, true},
        {"usb://EPSON/XP-850?serial=123", {"offline-report"}, false},
        {"usb://EPSON/XP-850?serial=123", {"connecting-to-device"}, false},
        {"parallel:/dev/lp0", {}, true},
        {"serial:/dev/ttyS0?baud=115200", {}, true},
        {"gutenprint53+usb://canon-cp1300/123", {}, true},
        {"hp:/usb/OfficeJet?serial=1", {}, true},
        {"hp:/net/OfficeJet?ip=192.0.2.5", {}, false},   // a network printer keeps its rules
        {"ipp://192.0.2.31/ipp/print", {}, false},
        {"socket://192.0.2.20:9100", {}, false},
        {"file:///dev/null", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceURI);
        EXPECT_EQ(snapshot.hasEvidence(c.deviceURI, c.reasons), c.expected);
    }
    // Once a listing has been read, a usb URI missing from it has no support, even with no state
    // reasons.
    snapshot.deviceListingRefused = false;
    EXPECT_FALSE(snapshot.hasEvidence("usb://EPSON/XP-850?serial=123")) << "a listing that was read must name it";
}

// The four inputs include the same reachable socket URI twice. The listener accepts two
// connections, yet the snapshot keeps one endpoint, and the listing drops the file line.
TEST(PhysicalPrinterEvidenceCollectorTest, ProbesEveryCandidateReadsLpinfoAndRecordsTheScan) {
    FakeLpinfo lpinfo;
    lpinfo.prints("direct usb://Vendor/Model?serial=123\nfile file:///dev/null\n");
    RecordingInfrastructureSupport recorder;
    const PhysicalPrinterEvidenceScanBudget budget;
    const PhysicalPrinterEvidenceCollector collector(
        QueueAvailabilityChecker(budget, recorder.support, std::make_shared<QueueAvailabilityCache>(), lpinfo.path(), systemMonotonicClock()),
        noBonjour(), budget, recorder.support);
    const LoopbackListener listener;
    const std::string present = "socket://127.0.0.1:" + std::to_string(listener.port());
    const std::string absent = "socket://127.0.0.1:" + std::to_string(LoopbackListener::unusedPort());

    const auto snapshot = collector.captureSnapshot({present, absent, "usb://Vendor/Model?serial=123", present});
    EXPECT_EQ(listener.acceptedConnections(), 2);
    EXPECT_EQ(snapshot.reachableSocketEndpoints, (std::unordered_set<BridgeSocketEndpoint>{BridgeSocketEndpoint("127.0.0.1", listener.port())}));
    EXPECT_EQ(snapshot.availableDeviceURIs, std::vector<std::string>{"usb://Vendor/Model?serial=123"});
    EXPECT_TRUE(snapshot.hasEvidence(present));
    EXPECT_FALSE(snapshot.hasEvidence(absent));
    EXPECT_TRUE(snapshot.hasEvidence("usb://Vendor/Model?serial=123"));

    const auto event = recorder.events().back();
    EXPECT_EQ(event.name, InfrastructureEventName::printerEvidenceScanCompleted);
    EXPECT_EQ(event.category, InfrastructureEventCategory::printerEvidence);
    EXPECT_EQ(event.severity, InfrastructureEventSeverity::info);
    // The two timeouts come from the default-constructed budget and are written with two decimals.
    // deviceURIInputs counts all four inputs, including the duplicate.
    EXPECT_EQ(event.fields, (std::map<std::string, std::string>{{"deviceURIInputs", "4"},
                                                                {"availableDeviceURIs", "1"},
                                                                {"bonjourServices", "0"},
                                                                {"reachableSocketEndpoints", "1"},
                                                                {"bonjourTimeout", "1.80"},
                                                                {"socketTimeout", "0.80"}}));

    // No addresses: nothing is probed, lpinfo still answers (here from its cache).
    const auto empty = collector.captureSnapshot({});
    EXPECT_EQ(empty.availableDeviceURIs, std::vector<std::string>{"usb://Vendor/Model?serial=123"});
    EXPECT_TRUE(empty.reachableSocketEndpoints.empty());
    // Still one run across both scans, because the second scan reused the listing cached by the
    // first.
    EXPECT_EQ(lpinfo.runs(), 1);
}

} // namespace
} // namespace zephrin
