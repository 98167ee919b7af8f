/*
 * Tests LocalControlAPIClient against a StubService HTTP stub on the Qt event loop, checking the
 * request targets, the decoded results, the error cases and the metric, audit and log events
 * recorded. Each client call takes a completion. await starts the call and spins the event loop
 * until the completion has stored a result. events() flattens the recorder into strings grouped by
 * kind. MacControlCommandRouterTest builds a router on the same stub plus a launch-agent
 * controller, whose systemctl is a fake program that writes its arguments to a file.
 */
#include <gtest/gtest.h>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlCommandRouter.hpp"
#include "ZephrinMacControlSurface/InputAdapter/LocalControlAPIClient.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin {
namespace {

using testing::StubService;

// The real network loader with every time-out cut to a fraction of a second, remembering the asked ones.
class ShortTimeoutLoader final : public MacControlDataLoading {
public:
    // Records the timeout the client asked for, then forwards a copy with 0.3 seconds, so a stub
    // that never answers fails quickly.
    void load(const MacControlHTTPRequest& request, MacControlDataLoaderCompletion completion) const override {
        askedTimeouts.push_back(request.timeoutSeconds);
        MacControlHTTPRequest shortened = request;
        shortened.timeoutSeconds = 0.3;
        network.load(shortened, std::move(completion));
    }

    // Mutable because load is const.
    mutable std::vector<double> askedTimeouts;
    MacControlNetworkDataLoader network;
};

// Lists B before A, so tests can see the service's order kept. A has an empty display name and a
// last_printed_at value.
constexpr const char* printersReply = R"({"message":"ok","printers":[
    {"queue_name":"B","display_name":"Printer B","model_name":"m","status":"idle","profile":"p","printer_type":"喷墨打印机","connection_method":"USB"},
    {"queue_name":"A","display_name":"","model_name":"m","status":"unknown","profile":"p","printer_type":"t","connection_method":"网络","last_printed_at":"2026-01-01T00:00:00Z"}]})";

constexpr const char* pairingReply = R"({"message":"ok","pairing_code":"123456","pairing_code_expires_at":"x","pairing_allowed":false,
    "failed_attempts":0,"locked_until":"","device_count":0,"paired_devices":[]})";

class LocalControlAPIClientTest : public ::testing::Test {
protected:
    // Must run before any Qt object or event loop is used.
    LocalControlAPIClientTest() { testing::ensureApplication(); }

    template <class Value, class Start>
    MacControlAPIResult<Value> await(Start start) {
        std::optional<MacControlAPIResult<Value>> result;
        start([&result](MacControlAPIResult<Value> outcome) { result.emplace(std::move(outcome)); });
        EXPECT_TRUE(testing::runEventLoopUntil([&] { return result.has_value(); }));
        if (!result) return MacControlAPIError::invalidEndpoint();
        return *result;
    }
    MacControlAPIResult<BridgeHealthResponse> health(const LocalControlAPIClient& client) {
        return await<BridgeHealthResponse>([&](auto done) { client.health(done); });
    }
    // Passing no loader leaves the choice of loader to LocalControlAPIClient. The timeout test
    // passes ShortTimeoutLoader instead.
    LocalControlAPIClient client(std::shared_ptr<const MacControlDataLoading> loader = nullptr) const {
        return LocalControlAPIClient(stub.configuration(), std::move(loader), recorder);
    }
    // Lines come grouped as all metrics, then all audits, then all logs. Their order inside each
    // kind matches the calls, but the order across kinds does not.
    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        for (const auto& metric : recorder->metrics()) lines.push_back("metric " + metric.name + " " + metric.reasonCode.value_or("-"));
        for (const auto& audit : recorder->audits())
            lines.push_back("audit " + audit.name + " " + audit.outcome + " " + audit.reasonCode.value_or("-"));
        for (const auto& log : recorder->logs()) lines.push_back("log " + log.level + " " + log.message + " " + log.reasonCode.value_or("-"));
        return lines;
    }

    StubService stub;
    std::shared_ptr<MacControlInMemoryEventRecorder> recorder = std::make_shared<MacControlInMemoryEventRecorder>();
    // Requests live as long as the client that made them.
    const LocalControlAPIClient api = client();
};

// Extra fields such as "extra" are ignored. The second reply, holding only the message, is still
// accepted.
TEST_F(LocalControlAPIClientTest, AHealthyReplyIsAcceptedAndRecordedAsSucceeded) {
    stub.answer("GET", "/health", {200, R"({"message":"ok","version":"1.0.0","uptime_seconds":42,"extra":[1]})"});
    const auto result = health(client());
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value(), (BridgeHealthResponse{"ok", "1.0.0", 42}));
    EXPECT_EQ(events(), (std::vector<std::string>{"metric mac_control_api_latency_ms.health -", "audit mac_control_api.health succeeded -"}));
    EXPECT_EQ(stub.requests().back().target, "/health");
    stub.answer("GET", "/health", {200, R"({"message":"ok"})"});
    EXPECT_TRUE(health(client()).hasValue());
}

TEST_F(LocalControlAPIClientTest, UnreadableRepliesFailAsInvalidResponseAfterASucceededTransfer) {
    // Each body fails a different way: the wrong case of "ok", text that is not JSON, a missing
    // message, and an array. Since the transfer itself worked, the audit reads "succeeded" and
    // nothing is logged.
    for (const char* body : {R"({"message":"OK"})", "not json", R"({"version":"1"})", R"([])"}) {
        SCOPED_TRACE(body);
        stub.answer("GET", "/health", {200, body});
        const auto result = health(client());
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error(), MacControlAPIError::invalidResponse());
    }
    EXPECT_TRUE(recorder->logs().empty());
    EXPECT_EQ(recorder->audits().back().outcome, "succeeded");
}

TEST_F(LocalControlAPIClientTest, AnyStatusButTwoHundredFailsWithThatStatus) {
    // Only 200 succeeds. 201, 204 and a 302 with a Location header also fail, even with an "ok"
    // body and a reason code, and the 302 is reported as its own status.
    for (const int status : {401, 404, 500, 204, 201, 302}) {
        SCOPED_TRACE(status);
        StubService::Reply reply{status, R"({"message":"ok","reason_code":"unauthorized"})"};
        if (status == 302) reply.headers.push_back("Location: http://127.0.0.1:1/elsewhere");
        stub.answer("GET", "/health", reply);
        const auto result = health(client());
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error(), MacControlAPIError::unexpectedStatus(status));
    }
    EXPECT_EQ(events().back(), "log error Mac control API health failed mac-control-unexpected-status");
}

// Nothing listens on the closed port, so the transfer fails. Metric, audit and log each carry the
// transport-failed reason code, in that order.
TEST_F(LocalControlAPIClientTest, AServiceThatIsNotRunningFailsAsTransportAndRecordsMetricAuditAndLogInOrder) {
    MacControlConfiguration configuration = stub.configuration();
    configuration.defaultHealthURL.setPort(testing::closedLoopbackPort());
    const LocalControlAPIClient down(configuration, nullptr, recorder);
    const auto result = health(down);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().errorCase(), MacControlAPIError::Case::transportFailed);
    EXPECT_EQ(result.error().description(), "无法连接到Lumeko助手。");
    EXPECT_EQ(events(), (std::vector<std::string>{"metric mac_control_api_latency_ms.health mac-control-transport-failed",
                                                  "audit mac_control_api.health failed mac-control-transport-failed",
                                                  "log error Mac control API health failed mac-control-transport-failed"}));
}

// The stub holds these replies, as the test name says. Each operation asks for its own timeout:
// health 8, printer refresh 12 and pairing-code refresh 5.
TEST_F(LocalControlAPIClientTest, AServiceThatNeverAnswersTimesOutWithTheOperationsTimeout) {
    stub.answer("GET", "/health", {200, {}, true});
    stub.answer("POST", "/local-control/printers/refresh", {200, {}, true});
    stub.answer("POST", "/local-control/pairing/refresh-code", {200, {}, true});
    auto loader = std::make_shared<ShortTimeoutLoader>();
    const LocalControlAPIClient slow = client(loader);
    const auto result = health(slow);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), MacControlAPIError::transportFailed("连接Lumeko助手超时。"));
    // These results are not checked, since only the timeouts they asked for matter here.
    await<MacControlPrinterList>([&](auto done) { slow.refreshLocalPrinters(done); });
    await<MacControlPairingState>([&](auto done) { slow.refreshPairingCode(done); });
    EXPECT_EQ(loader->askedTimeouts, (std::vector<double>{8, 12, 5}));
}

TEST_F(LocalControlAPIClientTest, AnOversizedReplyIsCutOffAsInvalid) {
    // A body 4096 bytes over the limit is cut off and reported as an invalid response.
    stub.answer("GET", "/health", {200, QByteArray(MacControlNetworkDataLoader::maximumBodyBytes + 4096, ' ')});
    const auto result = health(client());
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), MacControlAPIError::invalidResponse());
}

// The list keeps B before A as the service sent them, and an empty printers array is a valid
// result. Refresh uses POST and has its own audit name.
TEST_F(LocalControlAPIClientTest, PrinterListsKeepTheServicesOrderAndAnEmptyListIsValid) {
    stub.answer("GET", "/local-control/printers", {200, printersReply});
    const auto printers = await<MacControlPrinterList>([&](auto done) { api.localPrinters(done); });
    ASSERT_TRUE(printers.hasValue());
    ASSERT_EQ(printers.value().size(), 2u);
    EXPECT_EQ(printers.value()[0].queueName, "B");
    EXPECT_EQ(printers.value()[1].lastPrintedAt, "2026-01-01T00:00:00Z");
    stub.answer("POST", "/local-control/printers/refresh", {200, R"({"message":"ok","printers":[]})"});
    const auto empty = await<MacControlPrinterList>([&](auto done) { api.refreshLocalPrinters(done); });
    ASSERT_TRUE(empty.hasValue());
    EXPECT_TRUE(empty.value().empty());
    EXPECT_EQ(stub.requests().back().method, "POST");
    EXPECT_EQ(recorder->audits().back().name, "mac_control_api.local-printers-refresh");
}

// The queue name is percent-encoded: the space becomes %20, the Chinese characters become their
// UTF-8 escapes and '+' becomes %2B. The result is the reply's first printer, B, even though A was
// asked for. An empty list gives invalidResponse.
TEST_F(LocalControlAPIClientTest, CapabilityRefreshSendsTheEncodedQueueAndYieldsTheFirstPrinter) {
    stub.answer("POST", "/local-control/printers/capability/refresh", {200, printersReply});
    const auto printer = await<MacControlPrinterSummary>([&](auto done) { api.refreshPrinterCapability("A 打印+1", done); });
    ASSERT_TRUE(printer.hasValue());
    EXPECT_EQ(printer.value().queueName, "B");
    EXPECT_EQ(stub.requests().back().target, "/local-control/printers/capability/refresh?queue=A%20%E6%89%93%E5%8D%B0%2B1");
    EXPECT_EQ(recorder->audits().back().name, "mac_control_api.local-printer-capability-refresh");
    stub.answer("POST", "/local-control/printers/capability/refresh", {200, R"({"message":"ok","printers":[]})"});
    const auto none = await<MacControlPrinterSummary>([&](auto done) { api.refreshPrinterCapability("A", done); });
    ASSERT_FALSE(none.hasValue());
    EXPECT_EQ(none.error(), MacControlAPIError::invalidResponse());
}

TEST_F(LocalControlAPIClientTest, PairingOperationsUseTheirRoutesQueriesAndOperationNames) {
    // Status is the only GET route, and every other pairing route is a POST.
    for (const char* path : {"/local-control/pairing/status", "/local-control/pairing/refresh-code", "/local-control/pairing/enable",
                             "/local-control/pairing/disable", "/local-control/pairing/devices/remove",
                             "/local-control/pairing/devices/remove-all"})
        stub.answer(std::string(path).ends_with("status") ? "GET" : "POST", path, {200, pairingReply});
    struct Case {
        std::function<void(const LocalControlAPIClient&, MacControlAPICompletion<MacControlPairingState>)> call;
        std::string request;
        std::string operation;
    };
    // The operation name is "pairing-" followed by the path with '/' replaced by '-', and no
    // query, for example /local-control/pairing/status. An empty deviceID is still sent as
    // "deviceID=", and '&' is encoded as %26.
    const std::vector<Case> cases{
        {[](const auto& c, auto done) { c.pairingStatus(false, done); }, "GET /local-control/pairing/status",
         "pairing--local-control-pairing-status"},
        {[](const auto& c, auto done) { c.pairingStatus(true, done); }, "GET /local-control/pairing/status?load_devices=1",
         "pairing--local-control-pairing-status"},
        {[](const auto& c, auto done) { c.refreshPairingCode(done); }, "POST /local-control/pairing/refresh-code",
         "pairing--local-control-pairing-refresh-code"},
        {[](const auto& c, auto done) { c.setPairingAllowed(true, done); }, "POST /local-control/pairing/enable",
         "pairing--local-control-pairing-enable"},
        {[](const auto& c, auto done) { c.setPairingAllowed(false, done); }, "POST /local-control/pairing/disable",
         "pairing--local-control-pairing-disable"},
        {[](const auto& c, auto done) { c.removePairedDevice("", done); }, "POST /local-control/pairing/devices/remove?deviceID=",
         "pairing--local-control-pairing-devices-remove"},
        {[](const auto& c, auto done) { c.removePairedDevice("a&b", done); }, "POST /local-control/pairing/devices/remove?deviceID=a%26b",
         "pairing--local-control-pairing-devices-remove"},
        {[](const auto& c, auto done) { c.removeAllPairedDevices(done); }, "POST /local-control/pairing/devices/remove-all",
         "pairing--local-control-pairing-devices-remove-all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto state = await<MacControlPairingState>([&](auto done) { c.call(api, done); });
        ASSERT_TRUE(state.hasValue());
        EXPECT_EQ(state.value().pairingCode, "123456");
        EXPECT_EQ(stub.requests().back().method + " " + stub.requests().back().target, c.request);
        EXPECT_EQ(recorder->audits().back().name, "mac_control_api." + c.operation);
    }
}

// An empty defaultHealthURL also leaves refreshPairingCode without an address. It fails before any
// request is made and records nothing.
TEST_F(LocalControlAPIClientTest, AnAddressThatCannotBeBuiltFailsWithoutARequestOrEvent) {
    MacControlConfiguration configuration = stub.configuration();
    configuration.defaultHealthURL = QUrl();
    const LocalControlAPIClient broken(configuration, nullptr, recorder);
    const auto state = await<MacControlPairingState>([&](auto done) { broken.refreshPairingCode(done); });
    ASSERT_FALSE(state.hasValue());
    EXPECT_EQ(state.error(), MacControlAPIError::invalidEndpoint());
    EXPECT_TRUE(stub.requests().empty());
    EXPECT_TRUE(events().empty());
}

class MacControlCommandRouterTest : public LocalControlAPIClientTest {
protected:
    // Each call builds a new router on a new client that shares the stub and recorder. If the loop
    // gives up, a result holding a null exception_ptr is returned.
    MacControlCommandResult execute(const MacControlCommand& command, const MacControlConfiguration& configuration) {
        const MacControlCommandRouter router(std::make_shared<LocalControlAPIClient>(client()),
                                             MacControlLaunchAgentController(std::make_shared<MacControlProcessCommandRunner>(), recorder),
                                             configuration);
        std::optional<MacControlCommandResult> result;
        router.execute(command, [&](MacControlCommandResult outcome) { result.emplace(std::move(outcome)); });
        EXPECT_TRUE(testing::runEventLoopUntil([&] { return result.has_value(); }));
        return result ? *result : MacControlCommandResult(std::exception_ptr());
    }

    testing::FakePrograms programs;
    testing::TemporaryDirectory directory;
};

TEST_F(MacControlCommandRouterTest, RoutesServiceCommandsToSystemctlAndTheOthersToTheClient) {
    // The fake systemctl appends its arguments to "calls" next to itself, and exits 5 when its
    // second argument is "stop".
    programs.add("systemctl", "echo \"$*\" >> \"$(dirname \"$0\")/calls\"; [ \"$2\" = stop ] && exit 5; exit 0");
    MacControlConfiguration configuration = stub.configuration();
    configuration.launchAgentPlistURL = directory.path() / "org.zephrin.test.service";

    // No unit file exists yet, so starting fails with MacControlCommandError and systemctl is
    // never run.
    const auto missing = execute({MacControlCommand::Kind::startService, {}}, configuration);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_THROW(std::rethrow_exception(missing.error()), MacControlCommandError);

    directory.write("org.zephrin.test.service", "[Service]\n");
    EXPECT_TRUE(execute({MacControlCommand::Kind::startService, {}}, configuration).hasValue());
    const auto stopped = execute({MacControlCommand::Kind::stopService, {}}, configuration);   // not loaded: already stopped
    ASSERT_TRUE(stopped.hasValue());
    EXPECT_FALSE(stopped.value());
    // Only two calls appear, which confirms that the failed start made no systemctl call. Start is
    // sent as "restart".
    EXPECT_EQ(testing::readLines(programs.file("calls")),
              (std::vector<std::string>{"--user restart org.zephrin.test.service", "--user stop org.zephrin.test.service"}));

    stub.answer("POST", "/local-control/printers/refresh", {200, printersReply});
    // The rescan succeeds with false, while removing a device below succeeds with true.
    const auto rescan = execute({MacControlCommand::Kind::rescanPrinters, {}}, configuration);
    ASSERT_TRUE(rescan.hasValue());
    EXPECT_FALSE(rescan.value());

    stub.answer("POST", "/local-control/pairing/devices/remove", {200, pairingReply});
    const auto removed = execute({MacControlCommand::Kind::removePairedDevice, "phone-1"}, configuration);
    ASSERT_TRUE(removed.hasValue());
    ASSERT_TRUE(removed.value());
    EXPECT_EQ(stub.requests().back().target, "/local-control/pairing/devices/remove?deviceID=phone-1");

    // The stub has no answer for this route, so the command fails.
    const auto failed = execute({MacControlCommand::Kind::disablePairing, {}}, configuration);   // the stub answers 404
    ASSERT_FALSE(failed.hasValue());
}

} // namespace
} // namespace zephrin
