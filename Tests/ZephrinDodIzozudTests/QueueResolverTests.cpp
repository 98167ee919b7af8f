/*
 * Tests QueueResolver and its helper parsers, display-name mapper and evidence adapter, using fake
 * lpstat and lpinfo tools and an in-memory CUPS double instead of a real scheduler. Each fixture
 * test sets the tools' output and the CUPS answers first, then builds a resolver through
 * resolver(), which wires the FakeCUPS queries, a PhysicalPrinterEvidenceCollector running the
 * fake lpinfo, the event recorder and the fake lpstat path. The tests then check three things: the
 * returned BridgeQueue list, the single discovery line handed to the line sink, and any
 * cupsQueueDiscoveryFailed events. The helper classes are checked directly with tables of cases.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolver.hpp"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueEvidenceAdapter.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverDisplayNameMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverEvidenceParser.hpp"
#include "ZephrinDodIzozudTests/BridgeQueuePrinting.hpp"
#include "ZephrinDodIzozudTests/FakeTool.hpp"
#include "ZephrinDodIzozudTests/LoopbackListener.hpp"
#include "ZephrinDodIzozudTests/RecordingInfrastructureSupport.hpp"

namespace zephrin {

namespace {

using nlohmann::json;

// CUPS answers kept in memory: a queue whose attributes are a text fails with that text. Like the
// client, it may be asked from several threads at once.
struct FakeCUPS {
    // An empty optional makes the matching query throw, which the resolver records under the
    // operation "printerQueues" or "destinations". The default empty array means CUPS lists no
    // queues, and queue names then come only from lpstat.
    std::optional<json> printerQueues = json::array();
    std::optional<json> destinations = json::array();
    // Maps a queue to its attribute JSON. A string value makes the lookup throw with that text as
    // the reason, and a queue missing from the map throws "no such queue <name>". The map itself
    // is not locked, so tests fill it before resolving.
    std::map<std::string, json> attributes;
    Mutex requestsLock;
    // Every queue asked for is appended here, including lookups that then fail, so a test can
    // prove that no attribute lookup happened at all.
    std::vector<std::string> attributeRequests ZEPHRIN_GUARDED_BY(requestsLock);

    // The vector is copied while the lock is held, so the caller gets a snapshot even if other
    // threads are still appending.
    std::vector<std::string> requestedQueues() {
        MutexLock guard(requestsLock);
        return attributeRequests;
    }

    // The three lambdas capture this, so the FakeCUPS must outlive any resolver or adapter built
    // from them. Because they are brace-initialised, their positions must follow CUPSQueueQueries'
    // member order.
    CUPSQueueQueries queries() {
        return {
            [this] {
                if (!printerQueues) throw std::runtime_error("无法连接到 CUPS");
                return *printerQueues;
            },
            [this] {
                if (!destinations) throw std::runtime_error("destinations unavailable");
                return *destinations;
            },
            [this](const std::string& queue) {
                {
                    // The lock is scoped to the push alone. The map lookup below runs unlocked and
                    // relies on the map not changing during resolution.
                    MutexLock guard(requestsLock);
                    attributeRequests.push_back(queue);
                }
                const auto found = attributes.find(queue);
                if (found == attributes.end()) throw std::runtime_error("no such queue " + queue);
                // A string stands for a failure. For example, {"Broken", "printer gone"} becomes
                // an event whose reason is "printer gone".
                if (found->second.is_string()) throw std::runtime_error(found->second.get<std::string>());
                return found->second;
            },
        };
    }
};

// IPP printer-state 3 with no reasons. It appears as "idle" in the discovery line, while 4 appears
// as "printing" and 5 as "paused".
json idleAttributes() { return {{"printer-state", 3}, {"printer-state-reasons", "none"}}; }

class QueueResolverTest : public ::testing::Test {
protected:
    // lpinfo lists no devices unless a test overrides this, so by default no queue gets physical
    // evidence from lpinfo.
    QueueResolverTest() { lpinfo.prints(""); }

    // Each call gets a new QueueAvailabilityCache and a new collector. A second resolver() in the
    // same test therefore starts with an empty cache and reads the tools' current output.
    QueueResolver resolver() {
        const PhysicalPrinterEvidenceScanBudget budget;
        PhysicalPrinterEvidenceCollector collector(
            QueueAvailabilityChecker(budget, recorder.support, std::make_shared<QueueAvailabilityCache>(), lpinfo.path(), systemMonotonicClock()),
            BonjourPrinterDiscovery({}, 0), budget, recorder.support);
        return QueueResolver(cups.queries(), std::move(collector), recorder.support, lpstat.path(),
                             [this](const std::string& line) { discoveryLines.push_back(line); });
    }

    // Keeps the recorder's order, so index 0 is the earliest matching event.
    std::vector<InfrastructureEvent> eventsNamed(InfrastructureEventName name) const {
        std::vector<InfrastructureEvent> found;
        for (const auto& event : recorder.events())
            if (event.name == name) found.push_back(event);
        return found;
    }

    FakeTool lpstat{"lpstat", "-t"};
    FakeTool lpinfo{"lpinfo", "-v"};
    FakeCUPS cups;
    RecordingInfrastructureSupport recorder;
    std::vector<std::string> discoveryLines;
};

// Pinned queues skip discovery. The name is trimmed. A blank display name falls back to the queue
// name. The third field turns '_' and '-' into spaces ("Office_Laser-2" becomes "Office Laser 2"),
// but "_-_" stays "_-_". The device comes from lpstat or is absent.
TEST_F(QueueResolverTest, APinnedQueueIsTakenAsConfiguredWithItsLpstatAddress) {
    lpstat.prints("device for Office: usb://Vendor/Model?serial=1\ndevice for Office_Laser-2: socket://192.0.2.20\n");
    struct Case { std::optional<std::string> queueName; std::optional<std::string> displayName; BridgeQueue expected; };
    const std::vector<Case> cases{
        {"  Office  ", std::nullopt, {"Office", "Office", "Office", "usb://Vendor/Model?serial=1"}},
        {"Office_Laser-2", " \t", {"Office_Laser-2", "Office_Laser-2", "Office Laser 2", "socket://192.0.2.20"}},
        {"Attic", " 阁楼 打印机 ", {"Attic", "阁楼 打印机", "Attic", std::nullopt}},
        {"_-_", std::nullopt, {"_-_", "_-_", "_-_", std::nullopt}},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh resolver, and the case's queue name labels any failure.
        EXPECT_EQ(resolver().resolveQueues(BridgeConfig{0, c.queueName, c.displayName}), std::vector<BridgeQueue>{c.expected})
            << c.queueName.value_or("");
    }
    // A pinned queue makes no discovery line, no attribute lookup and no event.
    EXPECT_TRUE(discoveryLines.empty());
    EXPECT_TRUE(cups.requestedQueues().empty());
    EXPECT_TRUE(recorder.events().empty());
}

// With a pinned queue, an lpstat exit code of 1 is tolerated. The queue is still returned, without
// a device, and one failure is recorded under operation "lpstat-explicit-queue".
TEST_F(QueueResolverTest, APinnedQueueSurvivesAFailingLpstat) {
    lpstat.prints("", 1);
    EXPECT_EQ(resolver().resolveQueues(BridgeConfig{0, "Office", std::nullopt}),
              std::vector<BridgeQueue>({{"Office", "Office", "Office", std::nullopt}}));
    const auto failures = eventsNamed(InfrastructureEventName::cupsQueueDiscoveryFailed);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fields, (std::map<std::string, std::string>{{"operation", "lpstat-explicit-queue"},
                                                                      {"reason", "lpstat 执行失败，退出码 1。"}}));
}

// Studio has a dnssd URI, but lpinfo does not list it and Bonjour discovery is empty, so it is not
// physical and is hidden. zephrin_office is hidden because other queues are shown. Broken's
// attributes fail, so its "idle" comes from the lpstat "printer Broken is idle" line. Jammed is
// state 3 with media-jam, which reads as paused. The expected list puts the idle queues first,
// then printing, then paused.
TEST_F(QueueResolverTest, DiscoveryShowsPresentQueuesBestFirstAndWritesTheDiscoveryLine) {
    // The listener accepts connections, which is the physical evidence for the two socket queues.
    // lpinfo lists only the USB devices.
    const LoopbackListener printer;
    const std::string socketURI = "socket://127.0.0.1:" + std::to_string(printer.port());
    lpstat.prints("scheduler is running\n"
                  "device for Office: " + socketURI + "\n"
                  "device for Office_2: " + socketURI + "\n"
                  "device for Home: usb://Vendor/Model?serial=123\n"
                  "device for Studio: dnssd://Studio%20Pro._ipp._tcp.local./?uuid=1\n"
                  "device for zephrin_office: usb://Vendor/Model?serial=123\n"
                  "device for Broken: usb://Vendor/Broken?serial=9\n"
                  "device for Jammed: usb://Vendor/Jam?serial=7\n"
                  "printer Broken is idle.  enabled since Mon Dec  7 10:00:00 2026\n");
    lpinfo.prints("direct usb://Vendor/Model?serial=123\ndirect usb://Vendor/Broken?serial=9\ndirect usb://Vendor/Jam?serial=7\n");
    cups.attributes = {
        {"Office", idleAttributes()},
        {"Office_2", idleAttributes()},
        {"Home", {{"printer-state", 4}, {"printer-state-reasons", json::array({"none"})}}},
        {"Studio", idleAttributes()},
        {"zephrin_office", idleAttributes()},
        {"Broken", "printer gone"},
        {"Jammed", {{"printer-state", 3}, {"printer-state-reasons", json::array({"media-jam"})}}},
    };

    // USB queues take the URI's host "Vendor" as their display name. A socket URI gives no service
    // name, so Office_2 falls back to its queue name with '_' turned into a space.
    const std::vector<BridgeQueue> expected{
        {"Broken", "Vendor", "Broken", "usb://Vendor/Broken?serial=9"},
        {"Office", "Office", "Office", socketURI},
        {"Office_2", "Office 2", "Office 2", socketURI},
        {"Home", "Vendor", "Home", "usb://Vendor/Model?serial=123"},
        {"Jammed", "Vendor", "Jammed", "usb://Vendor/Jam?serial=7"},
    };
    // A queue name of only spaces counts as not pinned, so discovery runs.
    EXPECT_EQ(resolver().resolveQueues(BridgeConfig{0, "   ", std::nullopt}), expected);
    ASSERT_EQ(discoveryLines.size(), 1u);
    // lpstat=7 counts the device lines and visible=5 counts the returned queues. The statuses are
    // in byte order of the queue name, so the lowercase zephrin_office comes last.
    EXPECT_EQ(discoveryLines[0],
              "QueueResolver discovery lpstat=7 configured=7 visible=5 statuses="
              "Broken=idle:physical=true:connectionIssue=false,"
              "Home=printing:physical=true:connectionIssue=false,"
              "Jammed=paused:physical=true:connectionIssue=false,"
              "Office=idle:physical=true:connectionIssue=false,"
              "Office_2=idle:physical=true:connectionIssue=false,"
              "Studio=idle:physical=false:connectionIssue=false,"
              "zephrin_office=idle:physical=true:connectionIssue=false\n");
    const auto failures = eventsNamed(InfrastructureEventName::cupsQueueDiscoveryFailed);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fields, (std::map<std::string, std::string>{
                                      {"operation", "printerAttributes"}, {"queue", "Broken"}, {"reason", "printer gone"}}));
}

// The product's own queue is dropped while Office is available. When lpstat lists only
// zephrin_office, that queue is returned, with display name "zephrin office".
TEST_F(QueueResolverTest, TheProductsOwnQueueIsShownOnlyWhenNothingElseIs) {
    lpinfo.prints("direct usb://V/A?serial=1\ndirect usb://V/B?serial=2\n");
    cups.attributes = {{"zephrin_office", idleAttributes()}, {"Office", idleAttributes()}};
    lpstat.prints("device for zephrin_office: usb://V/A?serial=1\ndevice for Office: usb://V/B?serial=2\n");
    EXPECT_EQ(resolver().resolveQueues(BridgeConfig{}), std::vector<BridgeQueue>({{"Office", "V", "Office", "usb://V/B?serial=2"}}));
    lpstat.prints("device for zephrin_office: usb://V/A?serial=1\n");
    EXPECT_EQ(resolver().resolveQueues(BridgeConfig{}),
              std::vector<BridgeQueue>({{"zephrin_office", "V", "zephrin office", "usb://V/A?serial=1"}}));
}

// lpstat lists no devices, so the names come from CUPS. " Office " is trimmed and merged with
// Office, entries with no printer-name or an empty name are dropped, and that leaves configured=3.
// No queue has physical evidence, so nothing is returned.
TEST_F(QueueResolverTest, WithoutLpstatQueuesTheCUPSListsNameTheQueuesButNoneHasEvidence) {
    lpstat.prints("scheduler is running\nno system default destination\n");
    cups.printerQueues = json::array({{{"printer-name", " Office "}}, {{"printer-name", "Lobby"}}, {{"printer-uri", "ipp://x"}}});
    cups.destinations = json::array({{{"name", "Office"}}, {{"name", ""}}, {{"name", "Attic"}}});
    cups.attributes = {{"Office", idleAttributes()}, {"Attic", idleAttributes()}};
    EXPECT_TRUE(resolver().resolveQueues(BridgeConfig{}).empty());
    // Lobby's attributes cannot be read and lpstat knows nothing of it: it has no evidence at all.
    EXPECT_EQ(discoveryLines.back(),
              "QueueResolver discovery lpstat=0 configured=3 visible=0 statuses="
              "Attic=idle:physical=false:connectionIssue=false,"
              "Office=idle:physical=false:connectionIssue=false\n");

    // Once both CUPS lists throw, configured drops to 0. The failures accumulate across the two
    // resolutions in this order: Lobby's attribute lookup, then printerQueues, then destinations.
    cups.printerQueues.reset();
    cups.destinations.reset();
    EXPECT_TRUE(resolver().resolveQueues(BridgeConfig{}).empty());
    EXPECT_EQ(discoveryLines.back(), "QueueResolver discovery lpstat=0 configured=0 visible=0 statuses=\n");
    std::vector<std::string> operations;
    for (const auto& event : eventsNamed(InfrastructureEventName::cupsQueueDiscoveryFailed)) operations.push_back(event.fields.at("operation"));
    EXPECT_EQ(operations, (std::vector<std::string>{"printerAttributes", "printerQueues", "destinations"}));
}

// CUPS's queue names need not be UTF-8; the line names them with U+FFFD for such bytes, Chinese as it is.
TEST_F(QueueResolverTest, TheDiscoveryLineIsUTF8WhateverTheQueuesAreNamed) {
    lpstat.prints("scheduler is running\n");
    // 0xFF is not valid UTF-8, so it must come out as U+FFFD in the line. The Chinese name passes
    // through unchanged.
    cups.printerQueues = json::array({{{"printer-name", "Office\xff"}}, {{"printer-name", "照片"}}});
    cups.attributes = {{"Office\xff", idleAttributes()}, {"照片", idleAttributes()}};
    resolver().resolveQueues(BridgeConfig{});
    ASSERT_EQ(discoveryLines.size(), 1u);
    EXPECT_TRUE(isValidUTF8(discoveryLines[0])) << discoveryLines[0];
    EXPECT_NE(discoveryLines[0].find("Office\uFFFD=idle:physical=false"), std::string::npos) << discoveryLines[0];
    EXPECT_NE(discoveryLines[0].find("照片=idle:physical=false"), std::string::npos) << discoveryLines[0];
}

// cups.attributes is empty, so both lookups fail. Office falls back to its lpstat "idle" line.
// Lobby has no state line, so it is "unknown" but is still returned because lpinfo vouches for its
// device.
TEST_F(QueueResolverTest, AQueueWhoseAttributesCannotBeReadKeepsItsLpstatState) {
    lpstat.prints("device for Office: usb://V/B?serial=2\ndevice for Lobby: usb://V/C?serial=3\n"
                  "printer Office is idle.  enabled since Mon\n");
    lpinfo.prints("direct usb://V/B?serial=2\ndirect usb://V/C?serial=3\n");
    EXPECT_EQ(resolver().resolveQueues(BridgeConfig{}),
              std::vector<BridgeQueue>({{"Office", "V", "Office", "usb://V/B?serial=2"}, {"Lobby", "V", "Lobby", "usb://V/C?serial=3"}}));
    EXPECT_EQ(discoveryLines.back(),
              "QueueResolver discovery lpstat=2 configured=2 visible=2 statuses="
              "Lobby=unknown:physical=true:connectionIssue=false,Office=idle:physical=true:connectionIssue=false\n");
}

// Outside pinned mode, a failing lpstat is not tolerated. It throws commandFailed with the tool
// path, the exit code and its output, and no discovery line is written.
TEST_F(QueueResolverTest, DiscoveryFailsWhenLpstatFails) {
    lpstat.prints("lpstat: Unable to connect to server.", 1);
    try {
        resolver().resolveQueues(BridgeConfig{});
        FAIL() << "resolution succeeded";
    } catch (const InfrastructureError& error) {
        EXPECT_EQ(error, InfrastructureError::commandFailed(lpstat.path(), 1, "lpstat: Unable to connect to server."));
    }
    EXPECT_TRUE(discoveryLines.empty());
}

// The evidence fields are the status, then the connection-issue flag, then the physical flag. With
// state 3 and "offline", a queue without physical evidence is offline, while one with physical
// evidence stays idle. A "no-value" entry in the state array is skipped, so 5 yields paused.
TEST(QueueResolverEvidenceParserTest, JudgesStateReasonsAndPhysicalEvidence) {
    struct Case { json attributes; bool physical; QueueDiscoveryEvidence expected; };
    const std::vector<Case> cases{
        {{{"printer-state", 3}, {"printer-state-reasons", "offline"}}, false, {QueueStatus::offline, true, false}},
        {{{"printer-state", 3}, {"printer-state-reasons", "offline"}}, true, {QueueStatus::idle, true, true}},
        {{{"printer-state", 4}, {"printer-state-reasons", json::array({"connecting-to-device"})}}, false, {QueueStatus::printing, true, false}},
        {{{"printer-state", 5}, {"printer-state-reasons", json::array({"media-empty", "offline"})}}, false, {QueueStatus::paused, true, false}},
        {{{"printer-state", "IDLE"}, {"printer-state-reasons", "media-empty"}}, true, {QueueStatus::paused, false, true}},
        {{{"printer-state", 3}, {"printer-state-reasons", "offline-report"}}, false, {QueueStatus::idle, false, false}},
        {{{"printer-state", 4}, {"printer-state-reasons", "offline-report"}}, false, {QueueStatus::printing, true, false}},
        {{{"printer-state", json::array({"no-value", 5})}}, true, {QueueStatus::paused, false, true}},
        {{{"printer-state", "processing"}}, true, {QueueStatus::printing, false, true}},
        {{{"printer-state-reasons", "none"}}, true, {QueueStatus::unknown, false, true}},
        {json::object(), false, {QueueStatus::unknown, false, false}},
    };
    // Prints the failing case's attributes as JSON.
    for (const Case& c : cases) EXPECT_EQ(QueueResolverEvidenceParser::parse(c.attributes, c.physical), c.expected) << c.attributes.dump();
}

// Values become texts. Numbers and booleans become their JSON text, objects are dumped as compact
// JSON, "no-value" entries are dropped, and a missing attribute gives an empty list.
TEST(QueueResolverEvidenceParserTest, ReadsAttributeValuesAsTexts) {
    const json attributes{{"printer-state", 3},
                          {"printer-state-reasons", json::array({"media-empty", "no-value", "paused"})},
                          {"single-no-value", "no-value"},
                          {"printer-resolution", "600x600dpi"},
                          {"range", {{"lower", 1}, {"upper", 9}}},
                          {"mixed", json::array({-2, true, 1.5})}};
    struct Case { const char* name; std::vector<std::string> expected; };
    const std::vector<Case> cases{
        {"printer-state", {"3"}},
        {"printer-state-reasons", {"media-empty", "paused"}},
        {"single-no-value", {}},
        {"missing", {}},
        {"printer-resolution", {"600x600dpi"}},
        {"range", {R"({"lower":1,"upper":9})"}},
        {"mixed", {"-2", "true", "1.5"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueueResolverEvidenceParser::attributeValues(c.name, attributes), c.expected) << c.name;
        // Both parsers must agree on every case.
        EXPECT_EQ(CUPSQueueEvidenceParser::ippAttributeValues(c.name, attributes), c.expected) << c.name;
    }
}

// The dnssd instance name before ._ipp, ._ipps or ._pdl-datastream is percent-decoded; other
// service types keep the whole host minus its trailing dot. "100%25%zz" has an invalid escape, so
// even its valid %25 is left undecoded. ipp and usb URIs use the host, while socket URIs and empty
// hosts give no name.
TEST(QueueResolverDisplayNameMapperTest, NamesAQueueAfterItsServiceOrHost) {
    struct Case { std::optional<std::string> deviceURI; std::optional<std::string> expected; };
    const std::vector<Case> cases{
        {"dnssd://Office%20Laser._ipp._tcp.local./?uuid=1234", "Office Laser"},
        {"dnssd://Photo%20Printer._pdl-datastream._tcp.local./", "Photo Printer"},
        {"dnssd://Studio._ipps._tcp.local./", "Studio"},
        {"ipp://192.0.2.20/ipp/print", "192.0.2.20"},
        {"usb://Vendor/Model?serial=123", "Vendor"},
        {"socket://192.0.2.20:9100", std::nullopt},
        {"dnssd://Office._printer._tcp.local./", "Office._printer._tcp.local"},
        {"dnssd://%E5%8A%9E%E5%85%AC%E5%AE%A4._ipp._tcp.local./", "办公室"},
        {"dnssd://100%25%zz._ipp._tcp.local./", "100%25%zz"},
        {"ipp:///printers/x", std::nullopt},
        {"dnssd://._ipp._tcp.local./", std::nullopt},
        {"///dev/null", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The view points into c.deviceURI, which lives for the whole loop iteration.
        const auto deviceURI = c.deviceURI ? std::optional<std::string_view>(*c.deviceURI) : std::nullopt;
        EXPECT_EQ(QueueResolverDisplayNameMapper::serviceDisplayName(deviceURI), c.expected) << c.deviceURI.value_or("<absent>");
    }
}

// Attic's lone "no-value" reason yields an empty reason list. A failed lookup returns nullopt and
// records an event. In the snapshot, B's absent URI is not an input but C's empty one is, which is
// why deviceURIInputs is "2". lpinfo is run once for the whole snapshot.
TEST(CUPSQueueEvidenceAdapterTest, ReadsPrinterStateAndReasonsOrRecordsTheFailure) {
    RecordingInfrastructureSupport recorder;
    FakeCUPS cups;
    cups.attributes = {{"Office", {{"printer-state", 3}, {"printer-state-reasons", json::array({"media-empty", "paused"})}}},
                       {"Lobby", {{"printer-state", 4}, {"printer-state-reasons", "none"}}},
                       {"Attic", {{"printer-state", 5}, {"printer-state-reasons", "no-value"}}}};
    FakeTool lpinfo("lpinfo", "-v");
    lpinfo.prints("");
    const PhysicalPrinterEvidenceScanBudget budget;
    const CUPSQueueEvidenceAdapter adapter(
        cups.queries(),
        PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker(budget, recorder.support, std::make_shared<QueueAvailabilityCache>(),
                                                                  lpinfo.path(), systemMonotonicClock()),
                                         BonjourPrinterDiscovery({}, 0), budget, recorder.support),
        recorder.support);

    EXPECT_EQ(adapter.ippPrinterStateEvidence("Office", true), (IPPPrinterStateEvidence{{"media-empty", "paused"}, {"3"}, true}));
    EXPECT_EQ(adapter.ippPrinterStateEvidence("Lobby", false), (IPPPrinterStateEvidence{{"none"}, {"4"}, false}));
    EXPECT_EQ(adapter.ippPrinterStateEvidence("Attic", false), (IPPPrinterStateEvidence{{}, {"5"}, false}));
    EXPECT_EQ(adapter.ippPrinterStateEvidence("Unknown", true), std::nullopt);
    EXPECT_EQ(recorder.events().back().fields, (std::map<std::string, std::string>{
                                                   {"operation", "printerAttributes"}, {"queue", "Unknown"}, {"reason", "no such queue Unknown"}}));

    const LoopbackListener printer;
    const std::string socketURI = "socket://127.0.0.1:" + std::to_string(printer.port());
    const auto snapshot = adapter.physicalEvidenceSnapshot(
        {{"A", "A", "A", socketURI}, {"B", "B", "B", std::nullopt}, {"C", "C", "C", ""}});
    EXPECT_TRUE(snapshot.hasEvidence(socketURI));
    EXPECT_EQ(recorder.events().back().name, InfrastructureEventName::printerEvidenceScanCompleted);
    EXPECT_EQ(recorder.events().back().fields.at("deviceURIInputs"), "2");
    EXPECT_EQ(lpinfo.runs(), 1);
}

} // namespace
} // namespace zephrin
