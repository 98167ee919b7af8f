// The service object in the test process: its queue directory, its lazy components, its log queue,
// and the callbacks that outlive it.
#include "BridgeServiceTestSupport.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace zephrin {
namespace {

using testing::CapturedOutput;
using testing::TemporaryDirectory;

// Builds a queue whose key is name and whose visible name is displayName, with the fixed model
// "Model" and no device URI, so each case below differs only in the two names.
BridgeQueue queue(std::string name, std::string displayName) { return {std::move(name), std::move(displayName), "Model", std::nullopt}; }

// The expected text follows the display names, not the map keys. Keys q1 to q4 hold printer,
// Printer, zebra, Zebra in that order, yet the output starts with the upper-case names, because
// bytes 'P' (80) and 'Z' (90) sort below 'p' (112). Equal display names are both kept. Multi-byte
// UTF-8 names come after ASCII ones.
TEST(BridgePrinterServiceTest, PublishedQueuesAreSortedByCharacterCode) {
    struct Case {
        const char* name;
        std::vector<BridgeQueue> queues;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no queues", {}, ""},
        {"upper case before lower case, then later letters",
         {queue("q1", "printer"), queue("q2", "Printer"), queue("q3", "zebra"), queue("q4", "Zebra")},
         "Printer, Zebra, printer, zebra"},
        {"one display name twice", {queue("a", "Office"), queue("b", "Office")}, "Office, Office"},
        {"Chinese after Latin by code", {queue("a", "照片打印机"), queue("b", "Epson")}, "Epson, 照片打印机"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keyed by queueName, as the service holds its queues. The names within each case differ,
        // so emplace never drops a queue, and the empty case gives an empty string.
        std::map<std::string, BridgeQueue> byName;
        for (const BridgeQueue& q : c.queues) byName.emplace(q.queueName, q);
        EXPECT_EQ(BridgePrinterService::publishedQueuesText(byName), c.expected);
    }
}

// The queues passed to make fill the directory at once. updateQueueDirectory replaces the whole
// set, so "Office" is gone afterwards.
TEST(BridgePrinterServiceTest, TheQueueDirectoryStartsWithTheFirstQueuesAndIsReplacedWhole) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    const auto service = testing::makeTestService(directory, output, {queue("Office", "Office")});
    EXPECT_TRUE(service->queueDirectory()->queue("Office"));

    service->updateQueueDirectory({queue("Photo", "Photo"), queue("Label", "Label")});
    // orderedQueues keeps the order given to the update (Photo before Label), not an alphabetical
    // one.
    EXPECT_EQ(service->queueDirectory()->orderedQueues(), (std::vector<BridgeQueue>{queue("Photo", "Photo"), queue("Label", "Label")}));
    EXPECT_FALSE(service->queueDirectory()->queue("Office"));
    // Lookup is case-sensitive: "photo" misses the queue named "Photo".
    EXPECT_FALSE(service->queueDirectory()->queue("photo"));
}

// Eight threads race on the first call to printQueueMonitor. A single distinct pointer among their
// results, and again from a later call on this thread, shows the component is created once and
// then reused.
TEST(BridgePrinterServiceTest, LazyComponentsAreBuiltOnceWhateverThreadAsksFirst) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    const auto service = testing::makeTestService(directory, output);
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&, index] { seen[index] = service->printQueueMonitor().get(); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen.front(), service->printQueueMonitor().get());
    EXPECT_EQ(service->printApplicationSupport().get(), service->printApplicationSupport().get());
}

// logAsync only enqueues. awaitLines waits up to 20 seconds for all 200 lines, and exact equality
// checks both that the order matches the calls and that no line is split or merged.
TEST(BridgePrinterServiceTest, LinesAppearWholeInTheOrderOfTheCalls) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    const auto service = testing::makeTestService(directory, output);
    std::vector<std::string> expected;
    for (int index = 0; index < 200; ++index) {
        expected.push_back("line " + std::to_string(index));
        service->logAsync(expected.back());
    }
    EXPECT_EQ(output->awaitLines(expected.size()), expected);
}

TEST(BridgePrinterServiceTest, PrintApplicationEventsBecomeLinesWhileTheServiceLives) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    auto service = testing::makeTestService(directory, output);
    const PrintApplicationSupport support = service->makePrintApplicationSupport();
    // The support object is built with a diagnostics capacity of 100 and redaction limits of 80
    // characters per safe value and 160 per message.
    EXPECT_EQ(support.diagnostics->capacity(), 100u);
    EXPECT_EQ(support.redactionPolicy.maxSafeValueLength, 80u);
    EXPECT_EQ(support.redactionPolicy.maxMessageLength, 160u);

    // A metric with only an event and a queue prints "-" for the missing submission and job IDs.
    support.metrics.record({"queue_scan", "Office", std::nullopt, std::nullopt, {}});
    EXPECT_EQ(output->awaitLines(1),
              std::vector<std::string>{"ZephrinDodIzozud print_app_metric event=queue_scan queue=Office submission_id=- job_id=-"});

    // Releases the test's reference to the service. After that, the metrics and logger kept in
    // support write nothing, so the count stays at the one earlier line.
    service.reset();
    support.metrics.record({"after_the_end", std::nullopt, std::nullopt, std::nullopt, {}});
    support.logger.record({PrintApplicationLogLevel::info, "after_the_end", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}});
    EXPECT_EQ(output->lines().size(), 1u);
}

// An empty paired-device file fails to decode. The service reports this once and renames the file
// with an ".unreadable" suffix, and pairing then starts again from no devices.
TEST(BridgePrinterServiceTest, ACorruptPairedDeviceListIsOneLineAndPhonesPairAgain) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    // This path lies under data/ZephrinDodIzozud, the data folder that testServiceEnvironment
    // gives the service.
    directory.write("data/ZephrinDodIzozud/Security/paired-devices.v1.json", "");
    auto service = testing::makeTestService(directory, output);
    const auto& pairing = service->pairingApplication();
    pairing->loadPairedDevices();
    EXPECT_EQ(output->awaitLines(1),
              std::vector<std::string>{"ZephrinDodIzozud infrastructure event=keychainOperationFailed category=keychain severity=error "
                                       "account=paired-devices.v1 operation=decode path=Security/paired-devices.v1.json "
                                       "reason=\"empty file\" setAside=paired-devices.v1.json.unreadable"});
    EXPECT_TRUE(std::filesystem::exists(directory.path() / "data/ZephrinDodIzozud/Security/paired-devices.v1.json.unreadable"));

    const std::string code = pairing->currentCodeForDisplay();
    // Pairing again with the current display code issues a token that validates back to device
    // "ana" without writing a second line.
    const PairingTokenIssueResult paired = pairing->issueToken({code, {"ana", "Ana", "192.168.1.20"}});
    EXPECT_EQ(pairing->validateToken(paired.token).deviceID, "ana");
    EXPECT_EQ(output->lines().size(), 1u);
}

// The port forwards failures and directory updates to the live service. Once the service is gone,
// every call returns empty or does nothing.
TEST(BridgePrinterServiceTest, TheQueueRefreshPortReportsFailuresAndOutlivesTheService) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    auto service = testing::makeTestService(directory, output, {queue("Office", "Office")});
    const PrintApplicationQueueRefreshPort port = service->makeQueueRefreshPort();

    // One line, however the error reads.
    port.recordFailure("lpstat: Bad file descriptor\nretrying");
    // The newline in the message becomes a space, so a multi-line error still yields one log line.
    EXPECT_EQ(output->awaitLines(1), std::vector<std::string>{"ZephrinDodIzozud queue_refresh_failed message=lpstat: Bad file descriptor retrying"});
    port.updateQueueDirectory({queue("Photo", "Photo")});
    EXPECT_TRUE(service->queueDirectory()->queue("Photo"));

    // The print system is held before the reset to show that, once the service is gone, it lists
    // no queue identities instead of failing.
    const auto printSystem = service->cupsPrintSystem();
    service.reset();
    // Gone: nothing to list, nothing to report, nothing to replace; no failure either.
    EXPECT_TRUE(port.resolveQueues().empty());
    EXPECT_TRUE(printSystem->queueIdentities().empty());
    port.recordFailure("late");
    port.updateQueueDirectory({});
    port.refreshLocalDiscoveryPublishing();
    EXPECT_EQ(output->lines().size(), 1u);
}

TEST(BridgePrinterServiceTest, TheResponseProviderAnswers503OnceTheServiceIsGone) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    auto service = testing::makeTestService(directory, output);
    // makeResponseProvider is static and takes the service. While the service lives, it passes
    // requests to the handler, which answers 204.
    const LocalHTTPResponseProvider provider =
        BridgePrinterService::makeResponseProvider(service, [](const HTTPRequest&) { return HTTPResponse{204, "text/plain", "", {}}; });
    const HTTPRequest request{"GET", "/health", {}, {}, "127.0.0.1"};
    EXPECT_EQ(provider(request).statusCode, 204);

    service.reset();
    // After the reset the handler is not reached: the fixed 503 answer has a UTF-8 plain-text body
    // and no headers.
    const HTTPResponse gone = provider(request);
    EXPECT_EQ(gone.statusCode, 503);
    EXPECT_EQ(gone.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(gone.body, "ZephrinDodIzozud service is unavailable.");
    EXPECT_TRUE(gone.headers.empty());
}

TEST(BridgePrinterServiceTest, RouterCallbacksHoldTheServiceOnlyWhileTheyRun) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    // The dependencies each forward to the service while it lives. After the reset, they throw
    // BridgeError, answer false, or return an empty payload, as checked below.
    auto service = testing::makeTestService(directory, output, {queue("Office", "Office")});
    const BridgeAPIRequestRouter::Dependencies dependencies = service->makeBridgeAPIRequestRouterDependencies();
    EXPECT_TRUE(dependencies.queueDirectory.containsQueue("Office"));
    EXPECT_FALSE(dependencies.queueDirectory.containsQueue("office"));
    // A fresh pairing snapshot carries a six-character display code.
    EXPECT_EQ(dependencies.pairingManagement.snapshot(false).displayCode.size(), 6u);

    service.reset();
    // containsQueue answers false after the reset instead of throwing.
    EXPECT_FALSE(dependencies.queueDirectory.containsQueue("Office"));
    EXPECT_THROW(dependencies.auth.mayAcceptPairingToken(HTTPRequest{"GET", "/jobs/status", {}, {}, "127.0.0.1"}), BridgeError);
    // A phone's token meets a service that is gone: 503 "printer-rejected" at the head as after the
    // body, never a refused token that would count toward the client's lockout.
    const BridgeAPIRequestRouter router(dependencies);
    // The token header sends the request down the token-checking path, where a missing service has
    // to show up as 503 rather than as an authentication refusal.
    const HTTPRequest tokenRequest{"GET", "/jobs/status?queue=Office&jobID=1", {{"x-zephrin-bridge-token", "token"}}, {}, "127.0.0.1"};
    const std::optional<HTTPResponse> head = router.answerBeforeBody(tokenRequest);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->statusCode, 503);
    EXPECT_NE(head->body.find("\"reason_code\":\"printer-rejected\""), std::string::npos) << head->body;
    // process gives the same 503 as answerBeforeBody, so the outcome does not depend on whether
    // the body was read.
    EXPECT_EQ(router.process(tokenRequest).statusCode, 503);
    try {
        dependencies.pairingManagement.refreshCode();
        FAIL() << "answered without a service";
    } catch (const BridgeError& error) {
        EXPECT_EQ(error.errorCase(), BridgeError::Case::commandFailed);
        // This is the same stopped-service text that the facade test below expects from
        // PrintApplicationError.
        EXPECT_EQ(error.text(), "Lumeko助手服务已停止。");
    }
    EXPECT_THROW(dependencies.auth.validatePairingToken(HTTPRequest{"GET", "/jobs/status", {}, {}, "127.0.0.1"}), BridgeError);
    EXPECT_THROW(dependencies.localPrinters.snapshot(), BridgeError);
    EXPECT_THROW(dependencies.printTaskInterop.validate(HTTPRequest{"POST", "/interop/print-task/v1/validate", {}, {}, "127.0.0.1"}), BridgeError);
    // The quality capability falls back to the empty payload in place of throwing.
    EXPECT_EQ(dependencies.qualityCapability.payload({"Office", false, false, std::nullopt}),
              PrintQualityCapabilityPayload::empty().bridgeAPIJSONObject());
    // The job tracker is held by the router itself: a phone still learns what became of its job.
    EXPECT_FALSE(dependencies.jobs.tracked({"Office", "helper-0000000000000000"}));
}

// The facade and the print-task coordinator, kept by a caller after the service is gone: the facade
// answers its fallbacks, the coordinator has no queue left to print on.
TEST(BridgePrinterServiceTest, TheFacadeAndTheCoordinatorOutliveTheServiceWithTheirFallbacks) {
    TemporaryDirectory directory;
    auto output = std::make_shared<CapturedOutput>();
    auto service = testing::makeTestService(directory, output, {queue("Office", "Office")});
    const std::shared_ptr<PrintApplicationService> facade = service->printApplicationService();
    const std::shared_ptr<const BridgePrintTaskInteropCoordinator> coordinator = service->printTaskInteropCoordinator();
    // Repeated calls return the same facade instance.
    EXPECT_EQ(&*facade, &*service->printApplicationService());

    // After the reset, the facade returns empty status lists and a capability with schema version
    // 0. Only token validation throws.
    service.reset();
    EXPECT_TRUE(facade->localPrinterStatusSnapshot().empty());
    EXPECT_TRUE(facade->refreshLocalPrinterStatusAndCapabilities().empty());
    EXPECT_EQ(facade->qualityCapability({"Office", false, false, std::nullopt}).schemaVersion, 0);
    try {
        facade->validatePairingToken({{{"x-zephrin-bridge-token", "token"}}, HTTPBody()});
        FAIL() << "answered without a service";
    } catch (const PrintApplicationError& error) {
        EXPECT_EQ(error.code(), PrintApplicationErrorCode::commandFailed);
        EXPECT_EQ(error.publicMessage(), "Lumeko助手服务已停止。");
    }

    const AppHelperPrintSubmissionContract::ExecutionTicket ticket{"Office", "a4", "plain", "standard", "color", 1, "portrait", false, {}};
    const AppHelperPrintSubmissionContract::ValidationResponse refused = coordinator->validate(
        {1, {"op-1", "sub-1", "attempt-1", "unit-1", "key-1"}, "plan-1", std::string(64, 'a'), "print-task", 1, ticket, ticket.semanticDigest()});
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.stableReasons, std::vector<std::string>{"helper.queue-unavailable"});
}

} // namespace
} // namespace zephrin
