// A phone's whole road against the real program: the private scheduler with an escpr queue and a
// driverless PWG raster queue, each printing to a loopback virtual printer, and the private Avahi.
#include "Support/BridgeServiceProcess.hpp"
#include "DNSSDTestBrowser.hpp"
#include "LoopbackHTTP.hpp"

#include "Support/PrivateAvahi.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/VirtualPrinter.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>

namespace zephrin::testing {
namespace {

constexpr const char* escprQueue = "E2E_Epson";
constexpr const char* pwgQueue = "E2E_Driverless";

// The scheduler, printers and responder shared by every test of this suite, started once.
struct Printing {
    std::unique_ptr<PrivateAvahi> avahi;
    VirtualPrinter escprPrinter;
    VirtualPrinter pwgPrinter;

    Printing() {
        if (!PrivateAvahi::unavailableReason()) avahi = std::make_unique<PrivateAvahi>();
        const PrivateCupsd& cupsd = PrivateCupsd::shared();
        cupsd.addQueue(escprQueue, {"-m", PrivateCupsd::escprModel}, escprPrinter.deviceURI());
        cupsd.addQueue(pwgQueue, {"-m", PrivateCupsd::pwgRasterModel}, pwgPrinter.deviceURI());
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
    std::unique_ptr<BridgeServiceProcess> startService(const std::vector<std::string>& arguments = {"--port", "0"}) {
        auto service = std::make_unique<BridgeServiceProcess>(ZEPHRIN_SERVICE_PROGRAM, arguments, home.path());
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

    TemporaryDirectory home;
};

TEST_F(BridgeServiceEndToEndTest, AdvertisesItsPrintersAndPairsAPhone) {
    const auto service = startService();
    EXPECT_EQ(service->publishedQueues(), "E2E Driverless, E2E Epson");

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

    if (!Printing::shared().avahi) GTEST_SKIP() << "no private Avahi: " << PrivateAvahi::unavailableReason().value_or("");
    // Phones find the port that answers, also when the system chose it.
    DNSSDTestBrowser browser(BridgeRuntimeDefaults::shared().bonjourServiceType);
    const BrowsedServices seen = browser.waitUntil([](const BrowsedServices& services) { return services.size() >= 2; });
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [name, advertised] : seen) {
        SCOPED_TRACE(name);
        EXPECT_EQ(advertised.port, service->port());
    }
}

// The README's example, run as it stands against the running service: its first "sh" block, with
// the port and the pairing code of this service in place of the ones it shows.
TEST_F(BridgeServiceEndToEndTest, TheReadmeExampleWorksAsWritten) {
    const auto service = startService();
    std::string script = readFile(std::filesystem::path(ZEPHRIN_PROJECT_SOURCE_DIR) / "README.md");
    const std::size_t start = script.find("```sh\n");
    ASSERT_NE(start, std::string::npos);
    script = script.substr(start + 6, script.find("```", start + 6) - start - 6);
    for (const auto& [shown, actual] : {std::pair<std::string, std::string>{"port=47311", "port=" + std::to_string(service->port())},
                                        std::pair<std::string, std::string>{"123456", service->pairingCode()}}) {
        const std::size_t at = script.find(shown);
        ASSERT_NE(at, std::string::npos) << shown;
        script.replace(at, shown.size(), actual);
    }
    const ChildProcessOutcome outcome = runChildProcess("/bin/bash", {"-euo", "pipefail", "-c", script}, 120.0);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_NE(outcome.standardOutput.find("\"message\":\"ok\""), std::string::npos) << outcome.standardOutput;
    EXPECT_NE(outcome.standardOutput.find("my-phone"), std::string::npos) << outcome.standardOutput;
}

} // namespace
} // namespace zephrin::testing
