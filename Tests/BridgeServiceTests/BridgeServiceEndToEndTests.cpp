// A phone's whole road against the real program: the private scheduler with an escpr queue and a
// driverless PWG raster queue, each printing to a loopback virtual printer, and the private Avahi.
#include "Support/BridgeServiceProcess.hpp"
#include "DNSSDTestBrowser.hpp"
#include "ImageBundleTestRequests.hpp"
#include "LoopbackHTTP.hpp"

#include "Support/PrintTestDocuments.hpp"
#include "Support/PrivateAvahi.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/ProcessTree.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/UnmarkedJPEG.hpp"
#include "Support/VirtualPrinter.hpp"
#include "Support/SkipUnlessCI.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Interop/CancelRequest.hpp"
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolHello.hpp"
#include "ZephrinBridgeShared/Interop/StatusRequest.hpp"
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmitUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitResponse.hpp"
#include "ZephrinBridgeShared/Interop/ValidateUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyStoragePolicy.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderPlugin.hpp"
#include "ZephrinPWGRasterRender/RasterRenderHelperProtocol.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace zephrin::testing {
namespace {

namespace Contract = AppHelperPrintSubmissionContract;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* escprQueue = "E2E_Epson";
constexpr const char* pwgQueue = "E2E_Driverless";
// A driverless queue of its own for photos CUPS refuses, which it keeps stopped among its jobs.
constexpr const char* refusingQueue = "E2E_Refusing";
// A driverless queue that CUPS holds stopped, as for a printer switched off over a weekend: its jobs
// wait there unprinted.
constexpr const char* heldQueue = "E2E_Held";
// One job at a time per queue (an accepted job makes its queue busy), so each job of the restart
// test has a queue of its own, all printing to one printer.
const std::vector<std::string> restartQueues{"E2E_Restart_0", "E2E_Restart_1", "E2E_Restart_2"};

// The scheduler, printers and responder shared by every test of this suite, started once.
struct Printing {
    std::unique_ptr<PrivateAvahi> avahi;
    VirtualPrinter escprPrinter;
    VirtualPrinter pwgPrinter;
    VirtualPrinter restartPrinter;

    Printing() {
        if (!PrivateAvahi::unavailableReason()) avahi = std::make_unique<PrivateAvahi>();
        const PrivateCupsd& cupsd = PrivateCupsd::shared();
        cupsd.addQueue(escprQueue, {"-m", PrivateCupsd::escprModel}, escprPrinter.deviceURI());
        cupsd.addQueue(pwgQueue, {"-m", PrivateCupsd::pwgRasterModel}, pwgPrinter.deviceURI());
        cupsd.addQueue(refusingQueue, {"-m", PrivateCupsd::pwgRasterModel}, pwgPrinter.deviceURI());
        cupsd.addQueue(heldQueue, {"-m", PrivateCupsd::pwgRasterModel}, pwgPrinter.deviceURI());
        cupsd.pauseQueue(heldQueue);
        for (const std::string& queue : restartQueues) cupsd.addQueue(queue, {"-m", PrivateCupsd::pwgRasterModel}, restartPrinter.deviceURI());
    }

    static Printing& shared() {
        static Printing printing;
        return printing;
    }
};

class BridgeServiceEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Printing::shared(); }

    // Starts the service with its folders under home and waits for its banner.
    std::unique_ptr<BridgeServiceProcess> startService(const std::vector<std::string>& arguments = {"--port", "0"},
                                                       const std::map<std::string, std::string>& environment = {}) {
        auto service = std::make_unique<BridgeServiceProcess>(ZEPHRIN_SERVICE_PROGRAM, arguments, home.path(), environment);
        service->awaitBanner();
        return service;
    }

    static nlohmann::json json(const LoopbackHTTPResponse& response) { return nlohmann::json::parse(response.body); }

    // Pairs as a phone with the banner's code; returns the device token.
    static std::string pair(const BridgeServiceProcess& service) {
        const LoopbackHTTPResponse reply = loopbackRequest(
            service.port(), "POST", "/pairing/token",
            {"X-Zephrin-Pairing-Code: " + service.pairingCode(), "X-Zephrin-Client-Device-ID: phone-1", "X-Zephrin-Client-Device-Name: Ana's phone"});
        EXPECT_EQ(reply.statusCode, 200) << reply.body;
        return json(reply).at("pairing_token").get<std::string>();
    }

    // The print request headers of a phone for the queue: the token, the submission, 4x6 plain paper in
    // standard quality.
    static std::vector<std::string> printRequestHeaders(const std::string& token, const std::string& queue, const std::string& submissionID) {
        return {"X-Zephrin-Bridge-Token: " + token,     "X-Zephrin-Queue: " + queue,         "X-Zephrin-Submission-ID: " + submissionID,
                "X-Zephrin-Paper-Size: fourBySix",      "X-Zephrin-Paper-Type: plain",       "X-Zephrin-Print-Quality: standard",
                "X-Zephrin-Job-Name: Holiday photos"};
    }

    // Resolves the ticket as the phone does before it sends a bundle; the reply's JSON.
    static nlohmann::json resolveTicket(const BridgeServiceProcess& service, const std::string& token, const std::string& queue,
                                        const std::string& submissionID) {
        const LoopbackHTTPResponse reply = loopbackRequest(service.port(), "POST", "/resolve-ticket", printRequestHeaders(token, queue, submissionID));
        EXPECT_EQ(reply.statusCode, 200) << reply.body;
        return json(reply);
    }

    // A phone's submission: the headers and the multipart body it sends (and sends again on a retry).
    struct PhoneSubmission {
        std::vector<std::string> headers;
        std::string body;

        LoopbackHTTPResponse send(const BridgeServiceProcess& service) const {
            return loopbackRequest(service.port(), "POST", "/submit/images", headers, body);
        }
    };

    // A bundle of two real JPEG photos, its ticket resolved first as the phone does.
    PhoneSubmission twoPhotos(const BridgeServiceProcess& service, const std::string& token, const std::string& queue,
                              const std::string& submissionID) {
        return photoBundle(service, token, queue, submissionID, 2);
    }

    // A bundle of photoCount real JPEG photos (made by writePhoto), its ticket resolved first as the phone does.
    PhoneSubmission photoBundle(const BridgeServiceProcess& service, const std::string& token, const std::string& queue,
                                const std::string& submissionID, std::size_t photoCount,
                                void (*writePhoto)(const fs::path&) = writeTestJPEG) {
        std::vector<std::string> pages;
        for (std::size_t index = 0; index < photoCount; ++index) {
            const fs::path file = home.path() / ("photo-" + std::to_string(index) + ".jpg");
            writePhoto(file);
            pages.push_back(readFile(file));
        }
        const nlohmann::json validation = resolveTicket(service, token, queue, submissionID);
        std::vector<std::string> headers = printRequestHeaders(token, queue, submissionID);
        const ImageBundleRequest bundle(pages);
        for (const auto& [name, value] : bundle.headers())
            if (name != "x-zephrin-bridge-token" && name != "x-zephrin-queue") headers.push_back(name + ": " + value);
        headers.push_back("X-Zephrin-Validation-ID: " + validation.value("validation_id", ""));
        headers.push_back("X-Zephrin-Requested-Ticket-Hash: " + validation.value("requested_ticket_hash", ""));
        headers.push_back("X-Zephrin-Resolved-Ticket-Hash: " + validation.value("resolved_ticket_hash", ""));
        return {headers, bundle.body()};
    }

    LoopbackHTTPResponse submitTwoPhotos(const BridgeServiceProcess& service, const std::string& token, const std::string& queue,
                                         const std::string& submissionID) {
        return twoPhotos(service, token, queue, submissionID).send(service);
    }

    // The job's status reply once its state is no longer queued or printing, or the last one after two
    // minutes.
    static nlohmann::json settledJobStatus(const BridgeServiceProcess& service, const std::string& token, const std::string& queue,
                                           const std::string& jobID) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        for (;;) {
            const LoopbackHTTPResponse reply = loopbackRequest(service.port(), "GET", "/jobs/status?queue=" + queue + "&jobID=" + jobID,
                                                               {"X-Zephrin-Bridge-Token: " + token});
            EXPECT_EQ(reply.statusCode, 200) << reply.body;
            nlohmann::json status = json(reply);
            const std::string state = status.value("state", "");
            if ((state != "queued" && state != "printing") || std::chrono::steady_clock::now() > deadline) return status;
            std::this_thread::sleep_for(250ms);
        }
    }

    // A route of the print-task protocol, called by the paired phone with token.
    static LoopbackHTTPResponse printTask(const BridgeServiceProcess& service, const std::string& token, const std::string& route,
                                          const std::string& body, std::vector<std::string> headers = {}) {
        headers.push_back("X-Zephrin-Bridge-Token: " + token);
        return loopbackRequest(service.port(), "POST", "/interop/print-task/v1/" + route, headers, body);
    }

    // The print-task fixture's PDF.
    static std::string printTaskUnit() {
        return readFile(fs::path(ZEPHRIN_PROJECT_SOURCE_DIR) / "Tests/ZephrinDodIzozudTests/Fixtures/print-task-unit.pdf");
    }

    // A colour A4 ticket for the queue.
    static Contract::ExecutionTicket printTaskTicket(const std::string& queue) {
        return {queue, "a4", "plain", "standard", "color", 1, "portrait", false, {}};
    }

    // Uploads the fixture unit for the queue under identity; answers its upload reference.
    static std::string uploadUnit(const BridgeServiceProcess& service, const std::string& token, const std::string& queue,
                                  const Contract::UnitIdentity& identity) {
        const std::string unit = printTaskUnit();
        const Contract::UploadUnitMetadata metadata{1, identity, sha256Hex(unit), static_cast<std::int64_t>(unit.size()), "application/pdf",
                                                    printTaskTicket(queue)};
        const LoopbackHTTPResponse uploaded = printTask(service, token, "upload", unit, {"X-Zephrin-Upload-Metadata: " + metadata.headerValue()});
        EXPECT_EQ(uploaded.statusCode, 200) << uploaded.body;
        return uploaded.statusCode == 200 ? Contract::UploadUnitResponse::decode(uploaded.body).opaqueUploadReference : "";
    }

    // Submits the unit of that upload reference; answers the job's remote reference.
    static std::string submitUnit(const BridgeServiceProcess& service, const std::string& token, const Contract::UnitIdentity& identity,
                                  const std::string& uploadReference) {
        const std::string unit = printTaskUnit();
        const LoopbackHTTPResponse submitted = printTask(
            service, token, "submit",
            Contract::SubmitUnitRequest{1, identity, sha256Hex(unit), static_cast<std::int64_t>(unit.size()), uploadReference}.encode());
        EXPECT_EQ(submitted.statusCode, 200) << submitted.body;
        if (submitted.statusCode != 200) return "";
        return Contract::SubmissionResponse::decode(submitted.body).opaqueRemoteReference.value_or("");
    }

    static Contract::StatusResponse unitStatus(const BridgeServiceProcess& service, const std::string& token,
                                               const Contract::UnitIdentity& identity, const std::string& remoteReference) {
        const LoopbackHTTPResponse reply = printTask(service, token, "status", Contract::StatusRequest{1, identity, remoteReference}.encode());
        EXPECT_EQ(reply.statusCode, 200) << reply.body;
        return Contract::StatusResponse::decode(reply.body);
    }

    TemporaryDirectory home;
};

// The jobs a printer received with content: the readiness gate's TCP probes leave empty ones.
std::vector<fs::path> printedJobs(const VirtualPrinter& printer) {
    std::vector<fs::path> files = printer.jobFiles();
    std::erase_if(files, [](const fs::path& file) { return fs::file_size(file) == 0; });
    return files;
}

// The printed jobs once there are count of them, or those there are after two minutes.
std::vector<fs::path> waitForPrintedJobs(const VirtualPrinter& printer, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (printedJobs(printer).size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    return printedJobs(printer);
}

// The names of the jobs CUPS holds for the queue that it has not cancelled or aborted, finished ones
// included: the jobs that print or have printed. A job a killed service left without its documents
// is cancelled by the next start, which sends the documents again, so it is not one of them.
std::vector<std::string> printingCUPSJobs(const std::string& queue) {
    std::vector<std::string> names;
    for (const nlohmann::json& job : ZRCUPSClient().jobs(queue, "all")) {
        const std::string state = job.value("job-state-string", "");
        if (state != "canceled" && state != "aborted") names.push_back(job.value("job-name", ""));
    }
    return names;
}

TEST_F(BridgeServiceEndToEndTest, AdvertisesItsPrintersAndPairsAPhone) {
    const auto service = startService();
    EXPECT_EQ(service->publishedQueues(), "E2E Driverless, E2E Epson, E2E Held, E2E Refusing, E2E Restart 0, E2E Restart 1, E2E Restart 2");

    const LoopbackHTTPResponse health = loopbackRequest(service->port(), "GET", "/health");
    ASSERT_EQ(health.statusCode, 200) << health.body;
    EXPECT_EQ(json(health).at("message"), "ok");

    const std::string token = pair(*service);
    EXPECT_GE(token.size(), 32u);
    // The code is used up: a second phone with it is refused.
    const LoopbackHTTPResponse again =
        loopbackRequest(service->port(), "POST", "/pairing/token", {"X-Zephrin-Pairing-Code: " + service->pairingCode()});
    EXPECT_NE(again.statusCode, 200);

    // The companion apps' view of pairing, from loopback.
    const LoopbackHTTPResponse pairing = loopbackRequest(service->port(), "GET", "/local-control/pairing/status?load_devices=1");
    ASSERT_EQ(pairing.statusCode, 200) << pairing.body;
    EXPECT_EQ(pairing.body.find("phone-1") != std::string::npos, true) << pairing.body;

    if (!Printing::shared().avahi) ZEPHRIN_SKIP_UNLESS_CI("no private Avahi: " << PrivateAvahi::unavailableReason().value_or(""));
    // Phones find the port that answers, also when the system chose it.
    DNSSDTestBrowser browser(BridgeRuntimeDefaults::shared().bonjourServiceType);
    // One service for each printer that can print now (the stopped one is not advertised), and no other
    // once the printers are known: the helper's own service, advertised while the first scan runs, is
    // withdrawn by then.
    const std::set<std::string> printers{"E2E Driverless", "E2E Epson", "E2E Refusing", "E2E Restart 0", "E2E Restart 1", "E2E Restart 2"};
    const auto namesOf = [](const BrowsedServices& services) {
        std::set<std::string> names;
        for (const auto& entry : services) names.insert(entry.first);
        return names;
    };
    const BrowsedServices seen = browser.waitUntil([&](const BrowsedServices& services) { return namesOf(services) == printers; }, 60s);
    ASSERT_EQ(namesOf(seen), printers) << "the service's output:\n" << service->standardOutput();
    for (const auto& [name, advertised] : seen) {
        SCOPED_TRACE(name);
        EXPECT_EQ(advertised.port, service->port());
    }
}

// The service never maps libvips, not even after renders: each render is drawn by a helper program
// of its own, which answers the raster file with its headers and is gone afterwards.
TEST_F(BridgeServiceEndToEndTest, TheServiceNeverMapsTheImageLibrary) {
    const auto service = startService();
    const fs::path maps = "/proc/" + std::to_string(service->pid()) + "/maps";
    const std::string token = pair(*service);
    writeTestJPEG(home.path() / "photo.jpg");
    for (const char* dpi : {"72", "150"}) {
        SCOPED_TRACE(dpi);
        const LoopbackHTTPResponse rendered =
            loopbackRequest(service->port(), "POST", "/render/pwg-raster",
                            {"X-Zephrin-Bridge-Token: " + token, "Content-Type: image/jpeg", std::string("X-Zephrin-DPI: ") + dpi},
                            readFile(home.path() / "photo.jpg"));
        ASSERT_EQ(rendered.statusCode, 200) << rendered.body;
        EXPECT_EQ(rendered.header("content-type"), "image/pwg-raster");
        EXPECT_EQ(rendered.header("x-zephrin-pwg-dpi"), dpi);
        EXPECT_TRUE(rendered.body.starts_with("RaS2"));
    }
    EXPECT_EQ(readFile(maps).find("libvips"), std::string::npos);
    EXPECT_TRUE(childProcessesNamed(service->pid(), rasterRenderHelperFileName).empty());
}

// A render helper killed in the middle of a render, or one that crashes, costs that render only: the
// phone gets the route's failure reply, and the next render is drawn.
TEST_F(BridgeServiceEndToEndTest, AHelperThatDiesInARenderFailsThatRenderOnly) {
    const auto service = startService();
    const std::string token = pair(*service);
    writeTestJPEG(home.path() / "photo.jpg");
    const std::string photo = readFile(home.path() / "photo.jpg");
    const auto render = [&](const char* dpi) {
        return loopbackRequest(service->port(), "POST", "/render/pwg-raster",
                               {"X-Zephrin-Bridge-Token: " + token, "Content-Type: image/jpeg", "X-Zephrin-Paper-Size: a4",
                                std::string("X-Zephrin-DPI: ") + dpi},
                               photo);
    };
    for (const int signal : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(signal);
        // A page of 35 million pixels takes the helper long enough to be caught at it (once libvips's
        // workers run).
        std::future<LoopbackHTTPResponse> reply = std::async(std::launch::async, render, "600");
        const std::optional<pid_t> helper =
            awaitChildProcess(service->pid(), rasterRenderHelperFileName, 2, std::chrono::seconds(60));
        ASSERT_TRUE(helper.has_value());
        ASSERT_EQ(::kill(*helper, signal), 0);
        const LoopbackHTTPResponse failed = reply.get();
        EXPECT_EQ(failed.statusCode, 500) << failed.body;
        EXPECT_NE(failed.body.find("\"unknown\""), std::string::npos) << failed.body;
        const LoopbackHTTPResponse next = render("72");
        ASSERT_EQ(next.statusCode, 200) << next.body;
        EXPECT_TRUE(next.body.starts_with("RaS2"));
        EXPECT_TRUE(childProcessesNamed(service->pid(), rasterRenderHelperFileName).empty());
    }
}

// A photo too large for the server to keep in memory is read from its spool file: the answer is the
// page the renderer draws from the same bytes.
TEST_F(BridgeServiceEndToEndTest, ASpooledPhotoRendersAsTheRendererDrawsIt) {
    const auto service = startService();
    const std::string token = pair(*service);
    // Noise compresses badly, so a small picture makes a large file.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(128.0, 70.0);
    std::vector<unsigned char> pixels(900 * 600 * 3);
    for (unsigned char& value : pixels) value = static_cast<unsigned char>(std::clamp(noise(random), 0.0, 255.0));
    const std::string body = encodedTestJPEG(pixels, 900, 600, 95);
    ASSERT_GT(body.size(), static_cast<std::size_t>(LocalHTTPRequestBodyStoragePolicy::productionMemoryThresholdBytes));

    const std::map<std::string, std::string> headers{
        {"X-Zephrin-Bridge-Token", token}, {"Content-Type", "image/jpeg"}, {"X-Zephrin-DPI", "150"}};
    const LoopbackHTTPResponse rendered =
        loopbackRequest(service->port(), "POST", "/render/pwg-raster",
                        {"X-Zephrin-Bridge-Token: " + token, "Content-Type: image/jpeg", "X-Zephrin-DPI: 150"}, body);
    ASSERT_EQ(rendered.statusCode, 200) << rendered.body;
    EXPECT_TRUE(rendered.body == PWGRasterRenderPlugin().render(PWGRasterRenderRequest(headers, body), token).data.bytes());
}

// The README's example script, with the port, a queue and a photo of this test in place of the ones
// it shows, and then each replacement given.
std::string readmeExample(const BridgeServiceProcess& service, const fs::path& photo,
                          const std::vector<std::pair<std::string, std::string>>& replacements = {}) {
    std::string script = readFile(fs::path(ZEPHRIN_PROJECT_SOURCE_DIR) / "README.md");
    const std::size_t start = script.find("```sh\n");
    if (start == std::string::npos) return {};
    script = script.substr(start + 6, script.find("```", start + 6) - start - 6);
    std::vector<std::pair<std::string, std::string>> all{{"port=47311", "port=" + std::to_string(service.port())},
                                                         {"queue=Zephrin_Virtual_Printer", std::string("queue=") + pwgQueue},
                                                         {"photo=photo.jpg", "photo=" + photo.string()}};
    all.insert(all.end(), replacements.begin(), replacements.end());
    for (const auto& [shown, actual] : all) {
        const std::size_t at = script.find(shown);
        if (at == std::string::npos) return {};
        script.replace(at, shown.size(), actual);
    }
    return "cd '" + photo.parent_path().string() + "'\n" + script;
}

// The README's example, run as it stands against the running service: its first "sh" block.
TEST_F(BridgeServiceEndToEndTest, TheReadmeExamplePairsAndPrintsAPhoto) {
    const auto service = startService();
    writeTestJPEG(home.path() / "photo.jpg");
    const std::string script = readmeExample(*service, home.path() / "photo.jpg");
    ASSERT_FALSE(script.empty()) << "the README's example no longer shows what this test replaces";
    const std::size_t printedBefore = printedJobs(Printing::shared().pwgPrinter).size();
    const ChildProcessOutcome outcome = runChildProcess("/bin/bash", {"-c", script}, 180.0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_NE(outcome.standardOutput.find("\"message\":\"ok\""), std::string::npos) << outcome.standardOutput;
    EXPECT_NE(outcome.standardOutput.find(": completed"), std::string::npos) << outcome.standardOutput << service->standardOutput();
    EXPECT_NE(outcome.standardOutput.find("my-phone"), std::string::npos) << outcome.standardOutput;
    EXPECT_EQ(waitForPrintedJobs(Printing::shared().pwgPrinter, printedBefore + 1).size(), printedBefore + 1);
}

// With a code that is not the service's, the example stops at the pairing step with the reply's status
// and message, and goes no further.
TEST_F(BridgeServiceEndToEndTest, TheReadmeExampleStopsAtThePairingStepWithAWrongCode) {
    const auto service = startService();
    writeTestJPEG(home.path() / "photo.jpg");
    const std::string wrongCode = service->pairingCode() == "000000" ? "111111" : "000000";
    const std::string script = readmeExample(*service, home.path() / "photo.jpg",
                                             {{"code=$(curl -s $bridge/local-control/pairing/status | jq -r .pairing_code)", "code=" + wrongCode}});
    ASSERT_FALSE(script.empty()) << "the README's example no longer reads the pairing code as this test expects";
    const std::size_t printedBefore = printedJobs(Printing::shared().pwgPrinter).size();
    const ChildProcessOutcome outcome = runChildProcess("/bin/bash", {"-c", script}, 60.0);
    EXPECT_NE(outcome.exitStatus, 0) << outcome.standardOutput;
    EXPECT_NE(outcome.standardOutput.find("\"message\":\"ok\""), std::string::npos) << outcome.standardOutput;
    EXPECT_NE(outcome.standardError.find("HTTP 401: 配对码无效或已失效，请在 Mac 助手中重新确认。"), std::string::npos) << outcome.standardError;
    EXPECT_EQ(outcome.standardOutput.find("job "), std::string::npos) << outcome.standardOutput;
    EXPECT_EQ(printedJobs(Printing::shared().pwgPrinter).size(), printedBefore);
}

TEST_F(BridgeServiceEndToEndTest, APhonePrintsTwoPhotosFollowsTheJobAndCancelsAnother) {
    const auto service = startService();
    const std::string token = pair(*service);
    const std::size_t printedBefore = printedJobs(Printing::shared().pwgPrinter).size();

    for (const char* queue : {pwgQueue, escprQueue}) {
        SCOPED_TRACE(queue);
        const LoopbackHTTPResponse capability = loopbackRequest(service->port(), "GET", std::string("/quality-capability?queue=") + queue,
                                                                {"X-Zephrin-Bridge-Token: " + token});
        ASSERT_EQ(capability.statusCode, 200) << capability.body;
        EXPECT_EQ(json(capability).at("schema_version"), 2) << capability.body;
        const nlohmann::json ticket = resolveTicket(*service, token, queue, std::string("resolve-") + queue);
        EXPECT_EQ(ticket.value("can_submit", false), true) << ticket;
        EXPECT_FALSE(ticket.value("validation_id", "").empty()) << ticket;
    }

    const PhoneSubmission holiday = twoPhotos(*service, token, pwgQueue, "holiday-1");
    const LoopbackHTTPResponse accepted = holiday.send(*service);
    ASSERT_EQ(accepted.statusCode, 200) << accepted.body;
    const std::string jobID = json(accepted).at("jobID");
    const nlohmann::json status = settledJobStatus(*service, token, pwgQueue, jobID);
    EXPECT_EQ(status.value("state", ""), "completed") << status;
    // The printer's own language: the driver's raster stream (its sync word in either byte order).
    const std::vector<fs::path> printed = waitForPrintedJobs(Printing::shared().pwgPrinter, printedBefore + 1);
    ASSERT_EQ(printed.size(), printedBefore + 1);
    const std::string syncWord = readFile(printed.back()).substr(0, 4);
    EXPECT_TRUE(syncWord == "RaS2" || syncWord == "RaS3" || syncWord == "3SaR") << syncWord;

    // The phone's retry of the same submission is answered with the job it already made.
    const LoopbackHTTPResponse replayed = holiday.send(*service);
    ASSERT_EQ(replayed.statusCode, 200) << replayed.body;
    EXPECT_EQ(json(replayed).at("jobID"), jobID);
    EXPECT_EQ(printedJobs(Printing::shared().pwgPrinter).size(), printedBefore + 1);

    const LoopbackHTTPResponse another = submitTwoPhotos(*service, token, escprQueue, "holiday-2");
    ASSERT_EQ(another.statusCode, 200) << another.body;
    const std::string anotherID = json(another).at("jobID");
    const LoopbackHTTPResponse canceled = loopbackRequest(service->port(), "POST", "/jobs/cancel?queue=" + std::string(escprQueue) + "&jobID=" + anotherID,
                                                          {"X-Zephrin-Bridge-Token: " + token});
    EXPECT_EQ(canceled.statusCode, 200) << canceled.body;
    // Cancelled while it waited, or already printed: either way it is over.
    const std::string finalState = settledJobStatus(*service, token, escprQueue, anotherID).value("state", "");
    EXPECT_TRUE(finalState == "failed" || finalState == "completed") << finalState;

    // The companion apps' routes answer from this computer, the phone's token is no key to them.
    const LoopbackHTTPResponse printers = loopbackRequest(service->port(), "GET", "/local-control/printers");
    ASSERT_EQ(printers.statusCode, 200) << printers.body;
    std::set<std::string> listed;
    const nlohmann::json printerList = json(printers);
    for (const nlohmann::json& printer : printerList.at("printers")) listed.insert(printer.at("queue_name").get<std::string>());
    EXPECT_TRUE(listed.contains(pwgQueue) && listed.contains(escprQueue)) << printers.body;
    EXPECT_EQ(loopbackRequest(service->port(), "POST", "/local-control/printers/refresh").statusCode, 200);
    EXPECT_EQ(loopbackRequest(service->port(), "POST", "/local-control/printers/capability/refresh?queue=" + std::string(pwgQueue)).statusCode, 200);
    const LoopbackHTTPResponse health = loopbackRequest(service->port(), "GET", "/health");
    ASSERT_EQ(health.statusCode, 200) << health.body;
    EXPECT_EQ(json(health).at("message"), "ok");
}

// The state of the queue in the companion apps' printer list.
std::string listedStatus(const BridgeServiceProcess& service, const std::string& queue) {
    const LoopbackHTTPResponse reply = loopbackRequest(service.port(), "GET", "/local-control/printers");
    if (reply.statusCode != 200) return "HTTP " + std::to_string(reply.statusCode);
    const nlohmann::json list = nlohmann::json::parse(reply.body);
    for (const nlohmann::json& printer : list.at("printers"))
        if (printer.value("queue_name", "") == queue) return printer.value("status", "");
    return "not listed";
}

// The queue's state in the printer list once it reads idle, or the last one read within two seconds.
std::string listedStatusWithinTwoSeconds(const BridgeServiceProcess& service, const std::string& queue) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::string status = listedStatus(service, queue);
    while (status != "idle" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        status = listedStatus(service, queue);
    }
    return status;
}

// A phone that sends its photos one after the other: the second bundle goes as soon as the first
// reads completed, and the queue is taken again; the printer list shows it idle once CUPS is done.
TEST_F(BridgeServiceEndToEndTest, TwoBundlesOneAfterTheOtherOnOneQueueBothPrint) {
    const auto service = startService();
    const std::string token = pair(*service);
    const std::size_t printedBefore = printedJobs(Printing::shared().pwgPrinter).size();

    const LoopbackHTTPResponse first = photoBundle(*service, token, pwgQueue, "one-after-the-other-1", 2).send(*service);
    ASSERT_EQ(first.statusCode, 200) << first.body;
    EXPECT_EQ(settledJobStatus(*service, token, pwgQueue, json(first).at("jobID")).value("state", ""), "completed");

    const LoopbackHTTPResponse second = photoBundle(*service, token, pwgQueue, "one-after-the-other-2", 1).send(*service);
    ASSERT_EQ(second.statusCode, 200) << second.body;
    EXPECT_EQ(settledJobStatus(*service, token, pwgQueue, json(second).at("jobID")).value("state", ""), "completed");
    EXPECT_EQ(listedStatusWithinTwoSeconds(*service, pwgQueue), "idle");
    EXPECT_EQ(waitForPrintedJobs(Printing::shared().pwgPrinter, printedBefore + 2).size(), printedBefore + 2);
}

TEST_F(BridgeServiceEndToEndTest, ThePrintTaskProtocolPrintsAUnit) {
    const auto service = startService();
    const std::string token = pair(*service);
    const std::size_t printedBefore = printedJobs(Printing::shared().pwgPrinter).size();

    const LoopbackHTTPResponse hello = loopbackRequest(service->port(), "GET", "/interop/print-task/v1/hello");
    ASSERT_EQ(hello.statusCode, 200) << hello.body;
    EXPECT_TRUE(Contract::ProtocolHello::decode(hello.body).supportedCapabilities.contains("submit.unit"));

    const std::string digest = sha256Hex(printTaskUnit());
    const Contract::UnitIdentity identity{"op-1", "sub-1", "attempt-1", "unit-1", "key-1"};
    const Contract::ExecutionTicket ticket = printTaskTicket(pwgQueue);
    const LoopbackHTTPResponse validated = printTask(
        *service, token, "validate", Contract::ValidateUnitRequest{1, identity, "plan-1", digest, "print-task", 1, ticket, ticket.semanticDigest()}.encode());
    ASSERT_EQ(validated.statusCode, 200) << validated.body;
    EXPECT_TRUE(Contract::ValidationResponse::decode(validated.body).accepted) << validated.body;

    const std::string remoteReference = submitUnit(*service, token, identity, uploadUnit(*service, token, pwgQueue, identity));
    ASSERT_FALSE(remoteReference.empty());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    Contract::StatusResponse status;
    do {
        status = unitStatus(*service, token, identity, remoteReference);
        if (status.phase != Contract::ExecutionPhase::queued) break;
        std::this_thread::sleep_for(250ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(status.phase, Contract::ExecutionPhase::completed);
    // The job's completion read through the protocol ends it in the printer list too.
    EXPECT_EQ(listedStatusWithinTwoSeconds(*service, pwgQueue), "idle");
    EXPECT_EQ(waitForPrintedJobs(Printing::shared().pwgPrinter, printedBefore + 1).size(), printedBefore + 1);
}

// The environment that runs the service a day and an hour ahead of the real clock; its timers, on the
// monotonic clock, keep real time.
const std::map<std::string, std::string> aDayAndAnHourLater{{"LD_PRELOAD", ZEPHRIN_SHIFTED_WALL_CLOCK_LIBRARY},
                                                            {"ZEPHRIN_TEST_WALL_CLOCK_OFFSET_SECONDS", std::to_string(25 * 3600)}};

// The state of the durable record beside an uploaded unit; empty while there is none.
std::string unitJobState(const fs::path& unitFolder) {
    const std::optional<std::string> text = readFileIfPresent(unitFolder / "durable-print-job.json");
    return text ? nlohmann::json::parse(*text).value("state", "") : "";
}

// A unit's job that CUPS still holds unprinted a day later (a printer off over a weekend) stays known
// across the clean-up and a restart: the unit's pages go, as CUPS holds its own copy, while its records
// stay for as long as CUPS may print or cancel the job. Once the job is over, whether the phone
// cancels it or the scan finds it cancelled at the computer, the unit's folder goes too.
TEST_F(BridgeServiceEndToEndTest, AUnitWhoseJobCUPSHoldsStaysKnownADayLaterAndAfterARestart) {
    const fs::path uploads = home.path() / "data/ZephrinDodIzozud/jobs/print-task-uploads";
    const Contract::UnitIdentity asked{"op-held", "sub-held", "attempt-1", "unit-asked", "key-asked"};
    const Contract::UnitIdentity unasked{"op-held", "sub-held", "attempt-1", "unit-unasked", "key-unasked"};
    std::string token;
    std::map<std::string, std::string> remoteReference;   // by execution unit
    std::map<std::string, fs::path> folder;
    std::string unaskedJobName;
    {
        const auto service = startService();
        token = pair(*service);
        for (const Contract::UnitIdentity& unit : {asked, unasked}) {
            const std::string uploadReference = uploadUnit(*service, token, heldQueue, unit);
            remoteReference[unit.executionUnitID] = submitUnit(*service, token, unit, uploadReference);
            folder[unit.executionUnitID] = uploads / uploadReference;
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while ((unitJobState(folder["unit-asked"]) != "spooled" || unitJobState(folder["unit-unasked"]) != "spooled") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        ASSERT_EQ(unitJobState(folder["unit-asked"]), "spooled");
        ASSERT_EQ(unitJobState(folder["unit-unasked"]), "spooled");
        unaskedJobName = nlohmann::json::parse(readFile(folder["unit-unasked"] / "durable-print-job.json")).value("jobName", "");
    }
    // CUPS holds both jobs, unprinted.
    std::map<std::string, std::int64_t> cupsJobs;   // by job name
    for (const nlohmann::json& job : ZRCUPSClient().jobs(heldQueue, "not-completed")) cupsJobs[job.value("job-name", "")] = job.value("job-id", 0);
    ASSERT_EQ(cupsJobs.size(), 2u);

    {
        // A day later another upload runs the clean-up.
        const auto service = startService({"--port", "0"}, aDayAndAnHourLater);
        const Contract::UnitIdentity next{"op-next", "sub-next", "attempt-1", "unit-next", "key-next"};
        ASSERT_FALSE(uploadUnit(*service, token, heldQueue, next).empty());
        for (const auto& [unit, unitFolder] : folder) {
            SCOPED_TRACE(unit);
            EXPECT_FALSE(fs::exists(unitFolder / "unit.pdf")) << "CUPS holds its own copy";
            EXPECT_TRUE(fs::exists(unitFolder / "upload-record.json"));
            EXPECT_EQ(unitJobState(unitFolder), "spooled");
        }
    }

    const auto restarted = startService({"--port", "0"}, aDayAndAnHourLater);
    EXPECT_EQ(unitStatus(*restarted, token, asked, remoteReference["unit-asked"]).phase, Contract::ExecutionPhase::queued);
    const LoopbackHTTPResponse cancelled =
        printTask(*restarted, token, "cancel", Contract::CancelRequest{1, asked, remoteReference["unit-asked"]}.encode());
    ASSERT_EQ(cancelled.statusCode, 200) << cancelled.body;
    EXPECT_EQ(Contract::CancellationResponse::decode(cancelled.body).disposition, Contract::CancellationDisposition::confirmed)
        << cancelled.body;
    // The other job is cancelled at the computer; no phone asks about it, the scan finds it.
    ZRCUPSClient().cancelJob(heldQueue, cupsJobs.at(unaskedJobName), unaskedJobName);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (unitJobState(folder["unit-unasked"]) != "canceled" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(250ms);
    EXPECT_EQ(unitJobState(folder["unit-asked"]), "canceled");
    EXPECT_EQ(unitJobState(folder["unit-unasked"]), "canceled");
    EXPECT_TRUE(ZRCUPSClient().jobs(heldQueue, "not-completed").empty());

    const Contract::UnitIdentity last{"op-last", "sub-last", "attempt-1", "unit-last", "key-last"};
    ASSERT_FALSE(uploadUnit(*restarted, token, heldQueue, last).empty());
    for (const auto& [unit, unitFolder] : folder) EXPECT_FALSE(fs::exists(unitFolder)) << unit << ": its job is over";
}

// A queue removed from CUPS (lpadmin -x) while it held a unit's job took the job with it: the service
// learns it from CUPS's answer for the queue, ends the job canceled, says why in one line and asks no
// more, and the unit's status reads canceled. Another queue's held job stays queued and cancellable.
TEST_F(BridgeServiceEndToEndTest, AUnitWhoseQueueWasRemovedFromCUPSEndsCanceledWithOneLine) {
    const std::string removedQueue = "E2E_Removed";
    PrivateCupsd::shared().addQueue(removedQueue, {"-m", PrivateCupsd::pwgRasterModel}, Printing::shared().pwgPrinter.deviceURI());
    PrivateCupsd::shared().pauseQueue(removedQueue);
    const fs::path uploads = home.path() / "data/ZephrinDodIzozud/jobs/print-task-uploads";
    const auto service = startService();
    const std::string token = pair(*service);
    struct Unit {
        Contract::UnitIdentity identity;
        std::string queue;
        std::string remoteReference;
        fs::path folder;
    };
    std::vector<Unit> units{{{"op-gone", "sub-gone", "attempt-1", "unit-gone", "key-gone"}, removedQueue, {}, {}},
                            {{"op-gone", "sub-gone", "attempt-1", "unit-kept", "key-kept"}, heldQueue, {}, {}}};
    for (Unit& unit : units) {
        const std::string uploadReference = uploadUnit(*service, token, unit.queue, unit.identity);
        unit.remoteReference = submitUnit(*service, token, unit.identity, uploadReference);
        unit.folder = uploads / uploadReference;
    }
    const auto stateOf = [](const Unit& unit) { return unitJobState(unit.folder); };
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((stateOf(units[0]) != "spooled" || stateOf(units[1]) != "spooled") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(stateOf(units[0]), "spooled");
    ASSERT_EQ(stateOf(units[1]), "spooled");

    const std::size_t linesBefore = service->standardOutputLines().size();
    PrivateCupsd::shared().removeQueue(removedQueue);
    const auto removedAt = std::chrono::steady_clock::now();
    // No phone asks: the periodic scan finds it.
    deadline = removedAt + 60s;
    while (stateOf(units[0]) != "canceled" && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(250ms);
    EXPECT_EQ(stateOf(units[0]), "canceled");
    std::this_thread::sleep_until(removedAt + 60s);
    const std::vector<std::string> lines = service->standardOutputLines();
    std::vector<std::string> aboutTheQueue;
    // Each event is one log line, with its metrics line beside it.
    std::copy_if(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(), std::back_inserter(aboutTheQueue),
                 [&](const std::string& line) {
                     return line.find("queue=" + removedQueue) != std::string::npos && line.find("print_app_metric") == std::string::npos;
                 });
    ASSERT_EQ(aboutTheQueue.size(), 1u) << service->standardOutput();
    EXPECT_NE(aboutTheQueue.front().find("event=print_system_queue_removed"), std::string::npos) << aboutTheQueue.front();

    EXPECT_EQ(unitStatus(*service, token, units[0].identity, units[0].remoteReference).phase, Contract::ExecutionPhase::canceled);
    EXPECT_EQ(unitStatus(*service, token, units[1].identity, units[1].remoteReference).phase, Contract::ExecutionPhase::queued);
    const LoopbackHTTPResponse cancelled =
        printTask(*service, token, "cancel", Contract::CancelRequest{1, units[1].identity, units[1].remoteReference}.encode());
    ASSERT_EQ(cancelled.statusCode, 200) << cancelled.body;
    EXPECT_EQ(Contract::CancellationResponse::decode(cancelled.body).disposition, Contract::CancellationDisposition::confirmed)
        << cancelled.body;
    EXPECT_EQ(stateOf(units[1]), "canceled");
}

// A photo CUPS's image filter cannot open (a baseline JPEG without its JFIF or Exif segment) is
// stopped by CUPS while the printer goes on: the phone reads the job failed with CUPS's own reason,
// and the printer list reads idle once it does.
TEST_F(BridgeServiceEndToEndTest, APhotoCUPSCannotOpenReadsFailedWithCUPSsReason) {
    const auto service = startService();
    const std::string token = pair(*service);
    const LoopbackHTTPResponse accepted = photoBundle(*service, token, refusingQueue, "unmarked-1", 1, writeUnmarkedTestJPEG).send(*service);
    ASSERT_EQ(accepted.statusCode, 200) << accepted.body;
    const nlohmann::json status = settledJobStatus(*service, token, refusingQueue, json(accepted).at("jobID"));
    EXPECT_EQ(status.value("state", ""), "failed") << status;
    EXPECT_EQ(status.value("message", ""), "The print file could not be opened.") << status;
    EXPECT_EQ(status.value("reason_code", ""), "printer-rejected") << status;
    EXPECT_EQ(status.value("recoverable", true), false) << status;
    EXPECT_EQ(listedStatusWithinTwoSeconds(*service, refusingQueue), "idle");
}

// Jobs accepted from phones are on disk before the phone is answered: a service killed before it
// handed them to CUPS hands them over after its restart, and none of them twice.
TEST_F(BridgeServiceEndToEndTest, JobsAcceptedBeforeAKillReachCUPSOnceAfterTheRestart) {
    const std::size_t jobCount = restartQueues.size();
    std::string token;
    {
        const auto service = startService();
        token = pair(*service);
        // Every ticket first, so that the bundles follow each other closely.
        std::vector<PhoneSubmission> submissions;
        for (std::size_t index = 0; index < jobCount; ++index)
            submissions.push_back(twoPhotos(*service, token, restartQueues[index], "restart-" + std::to_string(index)));
        for (const PhoneSubmission& submission : submissions) {
            const LoopbackHTTPResponse accepted = submission.send(*service);
            ASSERT_EQ(accepted.statusCode, 200) << accepted.body;
        }
        service->kill(SIGKILL);
    }
    std::size_t pendingAtTheKill = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.path() / "data")) {
        if (entry.path().filename() != "durable-print-job.json") continue;
        const std::string state = nlohmann::json::parse(readFile(entry.path())).value("state", "");
        if (state == "accepted" || state == "submitting") ++pendingAtTheKill;
    }
    RecordProperty("PendingAtTheKill", static_cast<int>(pendingAtTheKill));

    const auto restarted = startService();
    const std::vector<fs::path> printed = waitForPrintedJobs(Printing::shared().restartPrinter, jobCount);
    EXPECT_EQ(printed.size(), jobCount);
    // Give a second hand-over the time to show itself, then count CUPS's jobs.
    std::this_thread::sleep_for(2s);
    for (const std::string& queue : restartQueues) {
        SCOPED_TRACE(queue);
        EXPECT_EQ(printingCUPSJobs(queue).size(), 1u);
    }
    EXPECT_EQ(printedJobs(Printing::shared().restartPrinter).size(), jobCount);
}

} // namespace
} // namespace zephrin::testing
