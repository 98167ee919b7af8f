// The print-task protocol end to end over loopback: the real HTTP server and router, the real
// custody and durable stores in a temporary folder, the durable worker, ticket resolution and the
// readiness gate against the private scheduler, whose queues print through the socket backend to the
// loopback virtual printer. Only the bridge token check is a stub ("good-token"). Ticket and unit
// digests were computed independently with Python's hashlib over the exact bytes.
#include "BridgeAPIRouterTestSupport.hpp"
#include "DurableJobTestSupport.hpp"
#include "LocalHTTPServerTestSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/ManualSerialExecutor.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/VirtualPrinter.hpp"

#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/SerialQueue.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueEvidenceAdapter.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalHTTPWorkClassifier.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIPrintTaskInterop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace zephrin {
namespace {

namespace Contract = AppHelperPrintSubmissionContract;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ParsedHTTPResponse;

// The queue the good ticket names. SetUpTestSuite adds all three queues to the private scheduler
// under these names, each pointing at the one virtual printer, and InteropBridge lists the same
// names, so a ticket's queueReference picks the scheduler queue directly.
constexpr const char* printingQueue = "Zephrin_Interop_PWG";
// SetUpTestSuite pauses this queue, so a job sent here stays pending in CUPS and the cancel test
// has a window to cancel it before anything reaches the printer.
constexpr const char* heldQueue = "Zephrin_Interop_Held";
// A queue of its own for units CUPS cannot print, which it keeps stopped among its jobs.
constexpr const char* refusingQueue = "Zephrin_Interop_Refusing";
// 1 MiB (1048576 bytes). The server's request body limit, the custody store's largest unit and the
// limits the hello reply reports are all derived from this value, and the oversized upload sends
// one byte more than it.
constexpr std::int64_t bodyLimit = 1 << 20;
// Every protocol request except hello carries this header; a validate request sent without it is
// answered 401.
constexpr std::string_view tokenHeader = "x-zephrin-bridge-token: good-token";

// Fixtures/print-task-unit.pdf and its SHA-256.
constexpr std::string_view unitDigest = "1bd188663a9163cf34eca512b21d3b0d794729a30741744c82ad8ccbf84cc17d";

// Re-reads the fixture on every call. Its bytes must hash to unitDigest, because every upload of
// it declares that digest and a mismatch is refused with 400.
std::string unitBytes() { return *readFileIfPresent(fs::path(ZEPHRIN_TEST_SOURCE_DIR) / "Fixtures/print-task-unit.pdf"); }

// Copies the characters byte for byte into the contract's byte vector, for extension payloads.
Contract::Bytes bytes(std::string_view text) { return Contract::Bytes(text.begin(), text.end()); }

// A4 plain paper in standard quality, in colour, one portrait copy on the printing queue.
Contract::ExecutionTicket goodTicket() { return {printingQueue, "a4", "plain", "standard", "color", 1, "portrait", false, {}}; }

// An extension in a namespace the bridge does not handle. With required false the good ticket
// still validates; with required true it is refused as helper.required-extension-unsupported.
Contract::ControlledExtension finishing(bool required) {
    return Contract::ControlledExtension::create("com.example.finishing", 1, "11111111-2222-4333-8444-555555555555", required,
                                                 bytes(R"({"staple":"left"})"));
}

// One variant of the good ticket and its semantic digest from Python.
struct TicketCase {
    // Shown through SCOPED_TRACE, so a failing assertion names the row.
    std::string name;
    Contract::ExecutionTicket ticket;
    // Compared with ticket.semanticDigest() before the request is sent, so a wrong digest shows up
    // as the ticket's fault rather than the bridge's.
    std::string digest;
};

// Starts from goodTicket() and applies change only when one is given; an empty std::function
// leaves the good ticket as it is.
TicketCase ticketCase(std::string name, std::string digest, const std::function<void(Contract::ExecutionTicket&)>& change = {}) {
    Contract::ExecutionTicket ticket = goodTicket();
    if (change) change(ticket);
    return {std::move(name), std::move(ticket), std::move(digest)};
}

// Built once on first use and returned by reference. Callers that need a variant copy it first, as
// the wrong-digest case does.
const TicketCase& good() {
    static const TicketCase value = ticketCase("good", "eba3084523859e227ae5bd3bafa3c8d3ec5f6a66fc9a3efa783e8dd25cbfce9f");
    return value;
}

// Derives all five identity fields from one name, so distinct unit names never share an identity.
// For example "unit-print" gives op-unit-print, sub-unit-print, attempt-1, unit-print and
// key-unit-print; changing only attemptID gives the "stranger" identity.
Contract::UnitIdentity identity(const std::string& unit) { return {"op-" + unit, "sub-" + unit, "attempt-1", unit, "key-" + unit}; }

// The whole bridge side of the protocol over one data folder; a second one over the same folder is the
// bridge after a restart. With hold set the worker's queue never runs: the process died before the
// worker handed anything over.
struct InteropBridge {
    // Builds the pieces in dependency order: queues, print system, ticket resolution, application
    // service, durable stores, worker, completion, coordinator, router and finally the server.
    // Each later piece holds shared_ptrs to earlier ones, so none of them can be built before its
    // inputs.
    InteropBridge(const fs::path& folder, const testing::VirtualPrinter& printer, bool hold = false) {
        // Each queue's name doubles as its display name, and all three share the virtual printer's
        // device URI.
        const std::vector<BridgeQueue> queues{{printingQueue, printingQueue, "Generic PWG", printer.deviceURI()},
                                              {heldQueue, heldQueue, "Generic PWG", printer.deviceURI()},
                                              {refusingQueue, refusingQueue, "Generic PWG", printer.deviceURI()}};
        // Shared by the queue monitor, the ticket resolver and the coordinator's isQueueAllowed
        // check.
        directory = std::make_shared<BridgeQueueDirectory>(queues);
        const auto client = std::make_shared<const ZRCUPSClient>();
        // The lambda captures queues by value, so it still works after the constructor's local
        // vector is gone.
        printSystem = std::make_shared<CUPSPrintSystemAdapter>(client, [queues] {
            std::vector<PrintSystemQueueIdentity> identities;
            for (const BridgeQueue& queue : queues) identities.push_back({queue.queueName, queue.displayName, queue.modelName, queue.deviceURI});
            return identities;
        });
        const PrintApplicationSupport support = PrintApplicationSupport::discarding();
        const auto evidence = std::make_shared<CUPSQueueEvidenceAdapter>(
            CUPSQueueQueries::of(client), PhysicalPrinterEvidenceCollector::standard(InfrastructureSupport::noop()), InfrastructureSupport::noop());
        const auto shaper = std::make_shared<BridgeTicketShaper>(printSystem, PrintQueuePPDReader::system(), support);
        const auto validations = std::make_shared<BridgeTicketValidationCache>();
        // Asks the shaper for a queue's CUPS option definitions only when a snapshot for that
        // queue is needed.
        const auto snapshots = std::make_shared<BridgeQualityCapabilitySnapshotCache>(
            systemWallClock(), [shaper](const std::string& queue) { return shaper->cupsOptionDefinitions(queue); }, validations);
        // Any work the monitor schedules goes to a manual executor that this fixture never runs.
        const auto monitor = std::make_shared<PrintQueueMonitor>(directory, std::make_shared<CachedBridgeState>(queues),
                                                                 PrintQueueEvidencePort::of(evidence), PrintApplicationQueueRefreshPort{},
                                                                 std::make_shared<testing::ManualSerialExecutor>(), systemWallClock(), support);
        resolver = std::make_shared<BridgeTicketResolver>(BridgeTicketResolver::Components{directory, monitor, snapshots, validations, shaper, printSystem},
                                                          9, PrintApplicationRuntime::system(), support);
        PrintApplicationService::Dependencies application;
        // The capture copies the shared_ptr, so the application service keeps the resolver alive
        // on its own.
        application.validateTicket = [resolver = resolver](const PrintTicketValidationCommand& command) { return resolver->validateTicket(command); };
        printApplication = std::make_shared<PrintApplicationService>(std::move(application));

        // The folder is captured by value. A second InteropBridge over the same folder therefore
        // reads the same job records, which the restart test depends on.
        durableJobs = std::make_shared<BridgeDurablePrintJobStore>([folder] { return folder / "jobs"; }, systemWallClock());
        // Custody records live under jobs/print-task-uploads, one subfolder per upload reference.
        // The largest unit size is derived from bodyLimit, and the test expects an upload of
        // bodyLimit + 1 bytes to be answered 413.
        uploads = std::make_shared<BridgePrintTaskUploadCustodyStore>(
            [folder] { return folder / "jobs/print-task-uploads"; }, BridgePrintTaskUploadCustodyStore::maximumUnitBytesFor(bodyLimit),
            BridgePrintTaskUploadCustodyStore::defaultTimeToLive, systemWallClock());
        // With hold set, the worker's handoffs sit on a manual executor that nothing runs, so
        // accepted jobs never reach CUPS. Otherwise a real serial queue runs them in the
        // background.
        workerQueue = hold ? std::shared_ptr<SerialExecutor>(std::make_shared<testing::ManualSerialExecutor>())
                           : std::make_shared<SerialQueue>(std::string(BridgeDurablePrintJobWorker::queueLabel));
        worker = std::make_shared<BridgeDurablePrintJobWorker>(durableJobs, printSystem, std::make_shared<testing::RecordingJobTracker>(), workerQueue);
        // Recent jobs are persisted to recent-jobs.json in the test folder, so they are dropped
        // along with it.
        const auto tracker = std::make_shared<BridgeJobTracker>(std::make_shared<FileBackedBridgeJobTrackingStore>(folder / "recent-jobs.json"),
                                                                BridgeJobVisibilityPolicy::service(), systemWallClock());
        // Turns a durable record that CUPS has spooled into a protocol outcome; the coordinator
        // reaches it through settleSpooledJob.
        completion = std::make_shared<BridgeSpooledJobCompletion>(durableJobs, printSystem, tracker, monitor, support);

        BridgePrintTaskInteropCoordinator::Dependencies d;
        d.uploads = uploads;
        d.durableJobs = durableJobs;
        d.worker = worker;
        // A ticket's queue must be one of the directory's three names; any other name fails this
        // check.
        d.isQueueAllowed = [directory = directory](const std::string& queue) { return directory->queue(queue).has_value(); };
        d.resolveTicketOptions = [resolver = resolver](const Contract::ExecutionTicket& ticket, const BridgePrintTaskOptions& overrides) {
            return BridgePrintTaskTicketing::resolveOptions(*resolver, ticket, overrides);
        };
        // Unlike resolveTicketOptions, this callback also receives the submission ID, and it goes
        // through the application service rather than straight to the resolver.
        d.validateTicket = [application = printApplication](const Contract::ExecutionTicket& ticket, const BridgePrintTaskOptions& overrides,
                                                            const std::string& submissionID) {
            return BridgePrintTaskTicketing::validate(*application, ticket, overrides, submissionID);
        };
        d.settleSpooledJob = [completion = completion](const BridgeDurablePrintJobRecord& record) { return completion->outcome(record); };
        d.now = systemWallClock();
        coordinator = std::make_shared<const BridgePrintTaskInteropCoordinator>(std::move(d));

        // The router obtains the coordinator through a provider lambda and applies bodyLimit to
        // print-task requests.
        recording.dependencies.printTaskInterop =
            BridgeAPIPrintTaskInterop::routerDependency([coordinator = coordinator] { return coordinator; }, bodyLimit);
        router = std::make_shared<BridgeAPIRequestRouter>(recording.dependencies);
        // The lambda captures this, but the response provider copies only the router pointer.
        server = std::make_unique<testing::TestHTTPServer>([this](LocalHTTPServerConfiguration& configuration) {
            configuration.requestBodyLimitBytes = bodyLimit;
            // The result is either a parsed HTTPRequest, which goes to the router, or the
            // exception_ptr for a request that could not be read, which is mapped to an error
            // response.
            configuration.responseProvider = [router = router](const LocalHTTPRequestResult& result) {
                if (const auto* request = std::get_if<HTTPRequest>(&result)) return router->process(*request);
                return BridgeAPIResponseMapper::errorResponse(BridgeAPIErrorMapper::map(std::get<std::exception_ptr>(result)));
            };
            configuration.workClassifier = BridgeAPILocalHTTPWorkClassifier::classifier();
            // Supplies the head filter from the same router instance that processes the requests.
            configuration.headFilter = router->headFilter();
        });
    }

    // Sends one request; headers are "Name: value" lines.
    ParsedHTTPResponse send(std::string_view method, std::string_view path, std::vector<std::string> headers = {}, std::string_view body = {}) const {
        std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const std::string& header : headers) request += header + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
        // A missing or partial reply throws naming the path, so the test fails there instead of
        // reading an empty response.
        const auto response = testing::parseHTTPResponse(testing::exchange(server->port(), request));
        if (!response) throw std::runtime_error("no complete response to " + std::string(path));
        return *response;
    }

    // Adds the token and the protocol prefix, so callers pass only the route name such as
    // "submit".
    ParsedHTTPResponse post(std::string_view route, const std::string& body) const {
        return send("POST", "/interop/print-task/v1/" + std::string(route), {std::string(tokenHeader)}, body);
    }

    // The unit's metadata travels in its own header while the raw unit bytes form the body.
    ParsedHTTPResponse upload(const Contract::UploadUnitMetadata& metadata, std::string_view body) const {
        return send("POST", "/interop/print-task/v1/upload", {std::string(tokenHeader), "x-zephrin-upload-metadata: " + metadata.headerValue()}, body);
    }

    // Uploads the unit with ticket under identity and submits it; answers the submit reply.
    ParsedHTTPResponse uploadAndSubmit(const Contract::UnitIdentity& unit, const Contract::ExecutionTicket& ticket) const {
        // Uploads with schema version 1 and the fixture's digest, then submits with the reference
        // the upload returned.
        const auto size = static_cast<std::int64_t>(unitBytes().size());
        const auto uploaded = upload({1, unit, std::string(unitDigest), size, "application/pdf", ticket}, unitBytes());
        // Throws on a refused upload, so callers only ever see the submit reply. The ten-copies
        // case relies on the upload being accepted and the submit returning 422.
        if (uploaded.statusCode != 200) throw std::runtime_error("upload refused: " + uploaded.body);
        const auto reference = Contract::UploadUnitResponse::decode(uploaded.body).opaqueUploadReference;
        return post("submit", Contract::SubmitUnitRequest{1, unit, std::string(unitDigest), size, reference}.encode());
    }

    // Throws on any status other than 200, so callers decode only well-formed status replies.
    Contract::StatusResponse status(const Contract::UnitIdentity& unit, const std::string& reference) const {
        const auto reply = post("status", Contract::StatusRequest{1, unit, reference}.encode());
        if (reply.statusCode != 200) throw std::runtime_error("status refused: " + reply.body);
        return Contract::StatusResponse::decode(reply.body);
    }

    // Polls the unit's status until its phase is no longer queued or two minutes pass.
    Contract::StatusResponse settledStatus(const Contract::UnitIdentity& unit, const std::string& reference) const {
        // Polls every 250 ms for up to 120 s. The loop ends on any phase other than queued,
        // including failed or canceled. After the deadline it returns the last reply, which may
        // still be queued, so the caller's phase assertion fails.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        Contract::StatusResponse reply = status(unit, reference);
        while (reply.phase == Contract::ExecutionPhase::queued && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(250ms);
            reply = status(unit, reference);
        }
        return reply;
    }

    std::shared_ptr<BridgeQueueDirectory> directory;
    std::shared_ptr<CUPSPrintSystemAdapter> printSystem;
    std::shared_ptr<BridgeTicketResolver> resolver;
    std::shared_ptr<PrintApplicationService> printApplication;
    std::shared_ptr<BridgeDurablePrintJobStore> durableJobs;
    std::shared_ptr<BridgePrintTaskUploadCustodyStore> uploads;
    std::shared_ptr<SerialExecutor> workerQueue;
    std::shared_ptr<BridgeDurablePrintJobWorker> worker;
    std::shared_ptr<BridgeSpooledJobCompletion> completion;
    std::shared_ptr<const BridgePrintTaskInteropCoordinator> coordinator;
    // Records each request's audit entry; the validate test reads audits().back() right after each
    // refusal.
    bridge_api_test::RecordingDependencies recording;
    std::shared_ptr<BridgeAPIRequestRouter> router;
    // Declared last, so it is destroyed first, before the router and coordinator that its response
    // provider calls.
    std::unique_ptr<testing::TestHTTPServer> server;
};

// The jobs the printer received with content: a TCP probe of its endpoint (the readiness gate's
// evidence) leaves an empty one.
std::size_t printedJobs(const testing::VirtualPrinter& printer) {
    // The virtual printer's received job files, including the empty ones that readiness probes
    // leave.
    const auto files = printer.jobFiles();
    // Counts only non-empty files, so the readiness gate's probes do not count as printed jobs.
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const fs::path& file) { return fs::file_size(file) > 0; }));
}

// The printed jobs once there are count of them, or those there are after two minutes.
std::size_t waitForPrintedJobs(const testing::VirtualPrinter& printer, std::size_t count) {
    // Polls every 100 ms for up to 120 s. It returns the actual count, which can exceed count, so
    // EXPECT_EQ also catches an extra print.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (printedJobs(printer) < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    return printedJobs(printer);
}

// The virtual printer and the scheduler queues are set up once for the whole suite, while each
// test gets a fresh temporary folder. Printed-job counts therefore accumulate across tests, and
// tests compare against a count taken beforehand.
class PrintTaskInteropEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Allocated with new in SetUpTestSuite and deleted in TearDownTestSuite, so it lives for
        // exactly the suite's run.
        printer = new testing::VirtualPrinter();
        const std::vector<std::string> pwg{"-m", "drv:///cupsfilters.drv/pwgrast.ppd"};
        testing::PrivateCupsd::shared().addQueue(printingQueue, pwg, printer->deviceURI());
        testing::PrivateCupsd::shared().addQueue(heldQueue, pwg, printer->deviceURI());
        // Pausing only this queue keeps the other two printing.
        testing::PrivateCupsd::shared().pauseQueue(heldQueue);
        testing::PrivateCupsd::shared().addQueue(refusingQueue, pwg, printer->deviceURI());
    }
    static void TearDownTestSuite() {
        delete printer;
        printer = nullptr;
    }

    // Throws if the body is not JSON.
    static nlohmann::json json(const ParsedHTTPResponse& response) { return nlohmann::json::parse(response.body); }

    static testing::VirtualPrinter* printer;
    // A new instance for each test, so every bridge starts from an empty data folder unless the
    // test reuses the folder on purpose.
    testing::TemporaryDirectory folder;
};

// Out-of-class definition of the static member, null until SetUpTestSuite runs.
testing::VirtualPrinter* PrintTaskInteropEndToEndTest::printer = nullptr;

// Hello is the only route reached with GET and without the token.
TEST_F(PrintTaskInteropEndToEndTest, TheHelloNegotiatesWithClientsOfProtocolOneOnly) {
    const InteropBridge bridge(folder.path(), *printer);
    const auto reply = bridge.send("GET", "/interop/print-task/v1/hello");
    ASSERT_EQ(reply.statusCode, 200) << reply.body;
    const auto helper = Contract::ProtocolHello::decode(reply.body);
    EXPECT_EQ(helper.componentVersion, "1.2.0");
    EXPECT_EQ(helper.supportedCapabilities, (Contract::TextSet{"validate.unit", "upload.unit", "submit.unit", "status.unit", "cancel.unit"}));
    EXPECT_TRUE(helper.requiredCapabilities.empty());
    // The reported limits are derived from bodyLimit, matching the server and custody settings in
    // InteropBridge.
    EXPECT_EQ(helper.limits, (Contract::Limits{bodyLimit, 65536, bodyLimit, true}));

    struct Row {
        std::string name;
        Contract::ProtocolRange range;
        std::optional<Contract::ProtocolVersion> version;
    };
    // Each range is a major with its lowest and highest minor. The bridge offers major 1, minors 0
    // to 1, and negotiation takes the highest minor both sides share. For example, a client with
    // minors 1 to 4 gets 1.1 and a client with 0 to 0 gets 1.0; minors 2 to 3 share nothing.
    const std::vector<Row> rows{
        {"the same range", {1, 0, 1}, Contract::ProtocolVersion{1, 1}},
        {"a client of minors 0 to 0", {1, 0, 0}, Contract::ProtocolVersion{1, 0}},
        {"a newer client of minors 1 to 4", {1, 1, 4}, Contract::ProtocolVersion{1, 1}},
        {"too old: major 0", {0, 0, 9}, std::nullopt},
        {"too new: major 2", {2, 0, 1}, std::nullopt},
        {"too new: minors 2 to 3", {1, 2, 3}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The client offers limits of 1 << 30, yet the negotiated limits come back at the bridge's
        // smaller values.
        const Contract::ProtocolHello client{row.range, "phone 5.1", {"submit.unit", "status.unit"}, {"submit.unit"}, {1 << 30, 65536, 1 << 30, true}};
        // Negotiation throws ContractError when no version is shared, so the catch branch handles
        // the rows that expect no version.
        try {
            const auto negotiated = Contract::negotiate(client, helper);
            ASSERT_TRUE(row.version);
            EXPECT_EQ(negotiated.version, *row.version);
            EXPECT_EQ(negotiated.limits, (Contract::Limits{bodyLimit, 65536, bodyLimit, true}));
        } catch (const Contract::ContractError& error) {
            EXPECT_FALSE(row.version);
            EXPECT_EQ(error, Contract::ContractError::unsupportedProtocol());
        }
    }
    // Routes match method and path exactly: POST on hello, a trailing slash and GET on validate
    // are all 404, even with the token.
    EXPECT_EQ(bridge.send("POST", "/interop/print-task/v1/hello", {std::string(tokenHeader)}).statusCode, 404);
    EXPECT_EQ(bridge.send("GET", "/interop/print-task/v1/hello/").statusCode, 404);
    EXPECT_EQ(bridge.send("GET", "/interop/print-task/v1/validate", {std::string(tokenHeader)}).statusCode, 404);
}

TEST_F(PrintTaskInteropEndToEndTest, ValidatesAGoodTicketThroughCUPSAndRefusesEachBadOne) {
    const InteropBridge bridge(folder.path(), *printer);
    const auto validate = [&](const TicketCase& row) {
        // Capability revision 4 goes in, and the accepted reply is expected to echo it back.
        const Contract::ValidateUnitRequest request{1, identity("validate"), "plan-1", std::string(unitDigest), "print-task", 4, row.ticket, row.digest};
        return bridge.post("validate", request.encode());
    };
    // Both rows are accepted: the plain good ticket, and one carrying only a non-required
    // extension, which is skipped.
    for (const TicketCase& row : {good(), ticketCase("extension skipped", "89be4beaadb232614c3cfff910a0514640680663099157e3d757bc52ab279635",
                                                     [](auto& t) { t.controlledExtensions = {finishing(false)}; })}) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.ticket.semanticDigest(), row.digest);
        const auto reply = validate(row);
        ASSERT_EQ(reply.statusCode, 200) << reply.body;
        const auto response = Contract::ValidationResponse::decode(reply.body);
        EXPECT_TRUE(response.accepted) << json(reply);
        EXPECT_EQ(response.capabilityRevision, 4u);
        // The expiry must move past the value a default-constructed response holds.
        EXPECT_GT(response.validUntilMilliseconds, Contract::ValidationResponse{}.validUntilMilliseconds);
    }

    struct Refusal {
        TicketCase ticket;
        std::string reason;
    };
    // Each refusal is still HTTP 200, with accepted false and exactly one stable reason. The same
    // reason is recorded as a rejected audit.
    const std::vector<Refusal> refusals{
        {ticketCase("a queue the bridge does not have", "814964e781f55673f1de8fd2e2d1c73c39343b4d94d1cc52b06891775689c03b",
                    [](auto& t) { t.queueReference = "Nowhere"; }),
         "helper.queue-unavailable"},
        {ticketCase("monochrome", "da39dccb1467f1228772d9eec204fe7db12c2eb5dbb0b9acda39b39be3518a3f", [](auto& t) { t.colorIntent = "monochrome"; }),
         "helper.color-intent-unsupported"},
        {ticketCase("an orientation no printer takes", "7a9fd14e8c7f2f2ebc4d51aedf1c71ade884aaa0943dff9801baf9be95eeff18",
                    [](auto& t) { t.orientation = "sideways"; }),
         "helper.ticket-validation-failed"},
        {ticketCase("ten copies, one more than the CUPS client takes", "fdeb5959cb1a4bdc7e6810b747c80a7224d69b00945173af30169271720673f2",
                    [](auto& t) { t.copies = 10; }),
         "helper.ticket-validation-failed"},
        {ticketCase("a required extension of another kind", "253b00e2722a963010ccad4e3919a802b6ee13c0f4fbf43b5cd9252ad2be67a9",
                    [](auto& t) { t.controlledExtensions = {finishing(true)}; }),
         "helper.required-extension-unsupported"},
        {ticketCase("an override of an option the queue lacks", "da5271ed0f32dfd49faf21ce3147ccac12d3607d5e697a8af2a1b3805297aa6b",
                    [](auto& t) {
                        // An override in the CUPS option overrides namespace for an option the PWG
                        // queue's PPD lacks, so ticket validation fails.
                        t.controlledExtensions = {Contract::ControlledExtension::create(
                            std::string(Contract::ControlledExtensionIdentifier::cupsOptionOverridesNamespace), 1,
                            std::string(Contract::ControlledExtensionIdentifier::cupsOptionOverridesCapabilityID), false,
                            bytes(R"({"EPIJ_Qual":"Photo"})"))};
                    }),
         "helper.ticket-validation-failed"},
    };
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.ticket.name);
        ASSERT_EQ(row.ticket.ticket.semanticDigest(), row.ticket.digest);
        const auto reply = validate(row.ticket);
        ASSERT_EQ(reply.statusCode, 200) << reply.body;
        const auto response = Contract::ValidationResponse::decode(reply.body);
        EXPECT_FALSE(response.accepted);
        EXPECT_EQ(response.stableReasons, std::vector<std::string>{row.reason});
        // The latest audit, written by the validate request just sent.
        const auto audit = bridge.recording.audits().back();
        EXPECT_EQ(audit.outcome, BridgeAPIAuditOutcome::rejected);
        EXPECT_EQ(audit.reasonCode, row.reason);
    }

    // Requests that are not well formed are HTTP errors.
    TicketCase wrongDigest = good();
    // Flips the first character to a different value ('0' becomes '1', anything else becomes '0'),
    // so the digest always differs. A digest that disagrees with the ticket is a malformed request
    // (400), not a refusal.
    wrongDigest.digest[0] = wrongDigest.digest[0] == '0' ? '1' : '0';
    EXPECT_EQ(validate(wrongDigest).statusCode, 400);
    // Schema version 2 is malformed for this endpoint and is answered 400, not refused in the
    // body.
    Contract::ValidateUnitRequest newer{2, identity("validate"), "plan-1", std::string(unitDigest), "print-task", 4, good().ticket, good().digest};
    EXPECT_EQ(bridge.post("validate", newer.encode()).statusCode, 400);
    EXPECT_EQ(bridge.post("validate", "{\"schemaVersion\":1}").statusCode, 400);
    // 262145 is one byte over 256 KiB, far below bodyLimit, yet it draws 413, so validate requests
    // are held to a tighter limit than the server's.
    EXPECT_EQ(bridge.post("validate", std::string(262145, ' ')).statusCode, 413);
    // The same request without the token header is answered 401.
    EXPECT_EQ(bridge.send("POST", "/interop/print-task/v1/validate", {}, newer.encode()).statusCode, 401);
}

TEST_F(PrintTaskInteropEndToEndTest, PrintsAnUploadedUnitAndReportsItCompleted) {
    const InteropBridge bridge(folder.path(), *printer);
    const auto unit = identity("unit-print");
    const auto size = static_cast<std::int64_t>(unitBytes().size());
    const Contract::UploadUnitMetadata metadata{1, unit, std::string(unitDigest), size, "application/pdf", good().ticket};

    Contract::UploadUnitMetadata wrongDigest = metadata;
    // The bytes are the real unit, but the declared digest differs, so the upload is answered 400.
    wrongDigest.artifactDigest = "3b1bd4c7b2f43a5d6e0a9a6d8b9f3a9f1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f";
    EXPECT_EQ(bridge.upload(wrongDigest, unitBytes()).statusCode, 400);
    Contract::UploadUnitMetadata oversized = metadata;
    // Declares and sends one byte more than bodyLimit.
    oversized.artifactByteCount = bodyLimit + 1;
    EXPECT_EQ(bridge.upload(oversized, std::string(bodyLimit + 1, '%')).statusCode, 413) << "a unit over the limit the hello told";
    // Neither refused upload may leave a custody record behind.
    EXPECT_FALSE(fs::exists(folder.path() / "jobs/print-task-uploads") && !fs::is_empty(folder.path() / "jobs/print-task-uploads"));

    const auto uploaded = bridge.upload(metadata, unitBytes());
    ASSERT_EQ(uploaded.statusCode, 200) << uploaded.body;
    const auto stored = Contract::UploadUnitResponse::decode(uploaded.body);
    // Uploading the same metadata and bytes again returns the same reference and leaves a single
    // custody record.
    const auto repeated = Contract::UploadUnitResponse::decode(bridge.upload(metadata, unitBytes()).body);
    EXPECT_EQ(repeated.opaqueUploadReference, stored.opaqueUploadReference);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "jobs/print-task-uploads"), fs::directory_iterator()), 1)
        << "one custody record";
    // The custody record stores the exact uploaded bytes as unit.pdf under the reference's folder.
    EXPECT_EQ(readFileIfPresent(folder.path() / "jobs/print-task-uploads" / stored.opaqueUploadReference / "unit.pdf"), unitBytes());

    // Taken before submitting because earlier tests share the printer.
    const std::size_t printedBefore = printedJobs(*printer);
    const Contract::SubmitUnitRequest submitRequest{1, unit, std::string(unitDigest), size, stored.opaqueUploadReference};
    const auto submitted = bridge.post("submit", submitRequest.encode());
    ASSERT_EQ(submitted.statusCode, 200) << submitted.body;
    const auto accepted = Contract::SubmissionResponse::decode(submitted.body);
    EXPECT_EQ(accepted.disposition, Contract::SubmissionDisposition::accepted);
    const std::string reference = *accepted.opaqueRemoteReference;

    const auto printed = bridge.settledStatus(unit, reference);
    EXPECT_EQ(printed.phase, Contract::ExecutionPhase::completed) << testing::PrivateCupsd::shared().errorLog();
    EXPECT_EQ(waitForPrintedJobs(*printer, printedBefore + 1), printedBefore + 1);
    const auto record = bridge.durableJobs->record(reference);
    EXPECT_EQ(record->state, BridgeDurablePrintJobRecord::State::completed);
    // The portrait ticket reaches CUPS as the IPP orientation value 3.
    EXPECT_EQ(record->options.at("orientation-requested"), "3");
    EXPECT_EQ(record->options.at("print-color-mode"), "color");

    // A repeat answers the same job and prints nothing more; cancel comes too late.
    const auto again = Contract::SubmissionResponse::decode(bridge.post("submit", submitRequest.encode()).body);
    EXPECT_EQ(again.opaqueRemoteReference, reference);
    EXPECT_EQ(bridge.status(unit, reference).phase, Contract::ExecutionPhase::completed);
    const auto tooLate = Contract::CancellationResponse::decode(bridge.post("cancel", Contract::CancelRequest{1, unit, reference}.encode()).body);
    EXPECT_EQ(tooLate.disposition, Contract::CancellationDisposition::rejected);
    EXPECT_EQ(tooLate.stableReasons, std::vector<std::string>{"helper.execution.already-terminal"});

    // Unknown references, and references of another identity.
    Contract::UnitIdentity stranger = unit;
    // Differs from unit only in attemptID.
    stranger.attemptID = "attempt-2";
    // An unknown reference reads as not confirmed. A real reference asked about by another
    // identity reads outcomeUnknown, so it reveals nothing about the job.
    EXPECT_EQ(bridge.status(unit, "ptj_unknown").stableReasons, std::vector<std::string>{"helper.interop.identity-or-reference-not-confirmed"});
    EXPECT_EQ(bridge.status(stranger, reference).phase, Contract::ExecutionPhase::outcomeUnknown);
    const auto unknownCancel = Contract::CancellationResponse::decode(bridge.post("cancel", Contract::CancelRequest{1, unit, "ptj_unknown"}.encode()).body);
    EXPECT_EQ(unknownCancel.disposition, Contract::CancellationDisposition::outcomeUnknown);
    EXPECT_EQ(unknownCancel.stableReasons, std::vector<std::string>{"helper.execution.cancel-unknown"});
    // Submitting an upload reference that does not exist is 404. Submitting a real reference under
    // another identity is 400.
    EXPECT_EQ(bridge.post("submit", Contract::SubmitUnitRequest{1, unit, std::string(unitDigest), size, "ptu_unknown"}.encode()).statusCode, 404);
    EXPECT_EQ(bridge.post("submit", Contract::SubmitUnitRequest{1, stranger, std::string(unitDigest), size, stored.opaqueUploadReference}.encode())
                  .statusCode,
              400);
    // Only the one submitted job printed across all the repeats, cancels and foreign requests.
    EXPECT_EQ(printedJobs(*printer), printedBefore + 1);
}

TEST_F(PrintTaskInteropEndToEndTest, CancelsAUnitBeforeItPrintsAndRefusesCopiesTheCUPSClientWouldNot) {
    const InteropBridge bridge(folder.path(), *printer);
    Contract::ExecutionTicket held = good().ticket;
    held.queueReference = heldQueue;
    const auto unit = identity("unit-held");
    const auto submitted = bridge.uploadAndSubmit(unit, held);
    ASSERT_EQ(submitted.statusCode, 200) << submitted.body;
    const std::string reference = *Contract::SubmissionResponse::decode(submitted.body).opaqueRemoteReference;
    EXPECT_EQ(bridge.status(unit, reference).phase, Contract::ExecutionPhase::queued);
    // The held queue keeps the job pending in CUPS.
    ASSERT_TRUE(testing::eventually([&] { return bridge.durableJobs->record(reference)->cupsJobID.has_value(); }));

    const auto canceled = Contract::CancellationResponse::decode(bridge.post("cancel", Contract::CancelRequest{1, unit, reference}.encode()).body);
    EXPECT_EQ(canceled.disposition, Contract::CancellationDisposition::confirmed);
    EXPECT_TRUE(canceled.stableReasons.empty());
    EXPECT_EQ(bridge.status(unit, reference).phase, Contract::ExecutionPhase::canceled);
    const auto record = bridge.durableJobs->record(reference);
    // After the confirmed cancel, the CUPS job is no longer among the held queue's active jobs.
    EXPECT_FALSE(testing::jobIDsOf(bridge.printSystem->jobs(heldQueue, PrintSystemJobQueryScope::active)).contains(*record->cupsJobID));
    // A second cancel finds the job already terminal and is rejected.
    EXPECT_EQ(Contract::CancellationResponse::decode(bridge.post("cancel", Contract::CancelRequest{1, unit, reference}.encode()).body).disposition,
              Contract::CancellationDisposition::rejected);

    Contract::ExecutionTicket tenCopies = good().ticket;
    tenCopies.copies = 10;
    // The ten-copies ticket passes upload; the refusal comes at submit, as 422 with reason_code
    // invalid-ticket.
    const auto refused = bridge.uploadAndSubmit(identity("unit-ten"), tenCopies);
    EXPECT_EQ(refused.statusCode, 422);
    EXPECT_EQ(json(refused)["reason_code"], "invalid-ticket");
}

// A unit whose PDF CUPS's filters cannot open is stopped by CUPS for good: the phone reads it failed,
// not queued for as long as CUPS keeps it, and a cancel finds it over.
TEST_F(PrintTaskInteropEndToEndTest, AUnitCUPSCannotOpenReadsFailed) {
    const InteropBridge bridge(folder.path(), *printer);
    // A PDF header and trailer around filler bytes. Its digest is computed here because it is not
    // the fixture.
    const std::string broken = "%PDF-1.7\n" + std::string(600, '#') + "\n%%EOF\n";
    const std::string digest = sha256Hex(broken);
    const auto size = static_cast<std::int64_t>(broken.size());
    Contract::ExecutionTicket ticket = good().ticket;
    // Sent to its own queue, so the stopped queue cannot hold up the other tests' jobs.
    ticket.queueReference = refusingQueue;
    const auto unit = identity("unit-broken");
    const auto uploaded = bridge.upload({1, unit, digest, size, "application/pdf", ticket}, broken);
    ASSERT_EQ(uploaded.statusCode, 200) << uploaded.body;
    const auto reference = Contract::UploadUnitResponse::decode(uploaded.body).opaqueUploadReference;
    const auto submitted = bridge.post("submit", Contract::SubmitUnitRequest{1, unit, digest, size, reference}.encode());
    ASSERT_EQ(submitted.statusCode, 200) << submitted.body;
    const std::string remoteReference = *Contract::SubmissionResponse::decode(submitted.body).opaqueRemoteReference;

    // The loop ends because the phase moves to failed instead of staying queued.
    const auto failed = bridge.settledStatus(unit, remoteReference);
    EXPECT_EQ(failed.phase, Contract::ExecutionPhase::failed) << testing::PrivateCupsd::shared().errorLog();
    EXPECT_EQ(failed.stableReasons, std::vector<std::string>{"helper.execution.failed"});
    const auto tooLate =
        Contract::CancellationResponse::decode(bridge.post("cancel", Contract::CancelRequest{1, unit, remoteReference}.encode()).body);
    // The failed job is already over, so the cancel is rejected.
    EXPECT_EQ(tooLate.disposition, Contract::CancellationDisposition::rejected);
}

TEST_F(PrintTaskInteropEndToEndTest, ResumesAnAcceptedUnitAfterARestart) {
    const auto unit = identity("unit-restart");
    std::string reference;
    {
        // With hold set, the job is accepted and recorded but never handed to CUPS.
        const InteropBridge stopped(folder.path(), *printer, true);
        const auto submitted = stopped.uploadAndSubmit(unit, good().ticket);
        ASSERT_EQ(submitted.statusCode, 200) << submitted.body;
        reference = *Contract::SubmissionResponse::decode(submitted.body).opaqueRemoteReference;
        // Still accepted when the bridge goes away, which is the state a restart must pick up.
        EXPECT_EQ(stopped.durableJobs->record(reference)->state, BridgeDurablePrintJobRecord::State::accepted);
    }
    // Read after the first bridge is destroyed; the data folder stays because the fixture owns it.
    const std::size_t printedBefore = printedJobs(*printer);
    const InteropBridge restarted(folder.path(), *printer);
    // The restarted bridge does not resume anything on its own; the job prints only after this
    // call resubmits the accepted record.
    restarted.worker->resumePendingJobs();
    EXPECT_EQ(restarted.settledStatus(unit, reference).phase, Contract::ExecutionPhase::completed);
    EXPECT_EQ(waitForPrintedJobs(*printer, printedBefore + 1), printedBefore + 1);
}

} // namespace
} // namespace zephrin
