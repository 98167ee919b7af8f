// The bridge API over loopback sockets: the real HTTP server and router, the real pairing service
// over a temporary data folder, and stub print callbacks.
#include "BridgeAPIRouterTestSupport.hpp"
#include "LocalHTTPServerTestSupport.hpp"
#include "PairingTestSupport.hpp"

#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationService.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConnectionRegistry.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairingTokenIssuer.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalHTTPWorkClassifier.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <new>
#include <thread>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using testing::ParsedHTTPResponse;

// Each test gets a fresh temporary folder, a manual clock, a pairing service whose codes come from
// a script, a router over recording stubs, and a loopback server. pairing is a member initialised
// from directory, clock and random, so those three are declared before it and are built first.
class BridgeAPIEndToEndTest : public ::testing::Test {
protected:
    BridgeAPIEndToEndTest() {
        // Starts from the recording stubs and replaces only the auth, pairing and pairing
        // management callbacks. Those routes then reach the real pairing service, while the print
        // routes stay recorded.
        auto& d = recording.dependencies;
        // Bound as the service binds them: straight to the pairing service.
        d.auth.validatePairingToken = [this](const HTTPRequest& request) {
            // The header value goes to the pairing service as it was found, so that service
            // decides what a missing or wrong token means.
            pairing->validateToken(request.headerValue(BridgeAPIConstants::Header::bridgeToken));
        };
        d.auth.mayAcceptPairingToken = [this](const HTTPRequest& request) {
            return pairing->mayAcceptToken(request.headerValue(BridgeAPIConstants::Header::bridgeToken));
        };
        d.pairing.issueToken = [this](const PairingTokenIssueCommand& command) { return pairing->issueToken(command); };
        // load chooses between the snapshot that loads device details and the plain one.
        d.pairingManagement.snapshot = [this](bool load) { return load ? pairing->managementSnapshot(true) : pairing->managementSnapshot(); };
        d.pairingManagement.refreshCode = [this] { return pairing->refreshPairingCode(); };
        d.pairingManagement.setNewPairingAllowed = [this](bool allowed) { return pairing->setNewPairingAllowed(allowed); };
        d.pairingManagement.removeDevice = [this](const std::optional<std::string>& id) { return pairing->removePairedDevice(id); };
        d.pairingManagement.removeAllDevices = [this] { return pairing->removeAllPairedDevices(); };
        // The router is built only after every callback above is bound.
        router = std::make_shared<BridgeAPIRequestRouter>(recording.dependencies);
        // As the service does before it listens: tokens are screened from the first request on.
        pairing->loadPairedDevices();

        // The server starts last, because its configuration captures the router, which must
        // already exist.
        server = std::make_unique<testing::TestHTTPServer>(
            [this](LocalHTTPServerConfiguration& configuration) { serveThrough(router, configuration); });
    }

    // Has the server answer through router, as the service has it.
    static void serveThrough(const std::shared_ptr<BridgeAPIRequestRouter>& router, LocalHTTPServerConfiguration& configuration) {
        // A parsed request goes to the router. Anything else is the exception captured while the
        // request was being read, and it is mapped to a JSON error reply, so read failures also
        // get a reasoned answer.
        configuration.responseProvider = [router](const LocalHTTPRequestResult& result) {
            if (const auto* request = std::get_if<HTTPRequest>(&result)) return router->process(*request);
            return BridgeAPIResponseMapper::errorResponse(BridgeAPIErrorMapper::map(std::get<std::exception_ptr>(result)));
        };
        // The classifier decides how each request's work is scheduled on the server.
        configuration.workClassifier = BridgeAPILocalHTTPWorkClassifier::classifier();
        // The head filter lets the router answer a request from its head alone, before any body is
        // read, which the large-body test relies on.
        configuration.headFilter = router->headFilter();
    }

    // Sends one request and parses the reply; headers are "Name: value" lines.
    ParsedHTTPResponse send(std::string_view method, std::string_view target, const std::vector<std::string>& headers = {},
                            std::string_view body = {}) {
        // Host carries the loopback address and the server's real port, which the local control
        // routes accept. A foreign host name is refused, as LocalControlRefusesWhatABrowserSends
        // shows.
        std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(server->port()) + "\r\n";
        for (const std::string& header : headers) request += header + "\r\n";
        // Content-Length is always sent, as 0 when there is no body.
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
        const auto response = testing::parseHTTPResponse(testing::exchange(server->port(), request));
        // Throwing makes a missing or partial reply fail the test instead of being read as an
        // empty response.
        if (!response) throw std::runtime_error("no complete response to " + std::string(target));
        return *response;
    }

    // Throws on a body that is not JSON, so an unexpected non-JSON reply fails the test.
    static nlohmann::json json(const ParsedHTTPResponse& response) { return nlohmann::json::parse(response.body); }

    testing::TemporaryDirectory directory;
    pairing_test::ManualClock clock;
    pairing_test::SwitchableRandomSource random;
    // Tokens and registry randomness come from the switchable source, and codes come from the
    // script in order (111111, then 222222, then 333333). Device records are stored under Security
    // in the temporary folder, and the audit sink drops every event.
    std::shared_ptr<PairingApplicationService> pairing = std::make_shared<PairingApplicationService>(
        std::make_shared<SystemPairingTokenIssuer>(random.source()),
        std::make_shared<pairing_test::ScriptedCodeGenerator>(std::deque<std::string>{"111111", "222222", "333333"}),
        PairingApplicationPolicy::production(),
        std::make_shared<PairedDeviceRegistry>(std::make_shared<SystemPairedDeviceRecordFileStore>(directory.path() / "Security"),
                                               random.source()),
        PairingAuditSink{[](const PairingAuditEvent&) {}}, clock.clock());
    // Holds the stub dependencies that record which print callbacks ran, used by calls() in the
    // tests.
    bridge_api_test::RecordingDependencies recording;
    std::shared_ptr<BridgeAPIRequestRouter> router;
    std::unique_ptr<testing::TestHTTPServer> server;
};

TEST_F(BridgeAPIEndToEndTest, APhonePairsUsesItsTokenAndLosesItWhenRemoved) {
    const auto status = send("GET", "/local-control/pairing/status");
    ASSERT_EQ(status.statusCode, 200) << status.body;
    // The first code in the script.
    EXPECT_EQ(json(status)["pairing_code"], "111111");
    EXPECT_EQ(json(status)["device_count"], 0);
    EXPECT_TRUE(status.header("x-zephrin-request-id")->starts_with("bridge-"));

    // A wrong code is refused with 401 and pairing-code-invalid, and it does not use up the
    // current code, which is still 111111 below.
    const auto wrongCode = send("POST", "/pairing/token", {"x-zephrin-pairing-code: 999999"});
    EXPECT_EQ(wrongCode.statusCode, 401);
    EXPECT_EQ(json(wrongCode)["reason_code"], "pairing-code-invalid");

    // The header names are written in mixed case here and in lower case above, and both are
    // accepted.
    const auto paired = send("POST", "/pairing/token",
                             {"X-Zephrin-Pairing-Code: 111111", "X-Zephrin-Client-Device-ID: ana-phone", "X-Zephrin-Client-Device-Name: Ana"});
    ASSERT_EQ(paired.statusCode, 200) << paired.body;
    const std::string token = json(paired)["pairing_token"];
    // The issued token is 64 characters long.
    EXPECT_EQ(token.size(), 64u);
    const std::string tokenHeader = "X-Zephrin-Bridge-Token: " + token;

    const auto capability = send("GET", "/quality-capability?queue=Office", {tokenHeader});
    EXPECT_EQ(capability.statusCode, 200) << capability.body;
    EXPECT_EQ(json(capability)["queue"], "Office");
    // The same request without the token is refused.
    EXPECT_EQ(send("GET", "/quality-capability?queue=Office").statusCode, 401);

    const auto loaded = send("GET", "/local-control/pairing/status?load_devices=1");
    EXPECT_EQ(json(loaded)["device_count"], 1);
    EXPECT_EQ(json(loaded)["paired_devices"][0]["device_id"], "ana-phone");
    // The device record keeps the loopback address that it paired from.
    EXPECT_EQ(json(loaded)["paired_devices"][0]["client_address"], "127.0.0.1");
    EXPECT_EQ(json(loaded)["pairing_code"], "222222") << "the code is spent once used";

    // A refresh takes the next scripted code, 333333.
    const auto renewed = send("POST", "/local-control/pairing/refresh-code");
    EXPECT_EQ(json(renewed)["pairing_code"], "333333");

    const auto removed = send("POST", "/local-control/pairing/devices/remove?deviceID=ana-phone");
    ASSERT_EQ(removed.statusCode, 200) << removed.body;
    EXPECT_EQ(json(removed)["device_count"], 0);

    // After removal the old token is refused as unauthorized, and removing the same id again finds
    // nothing, so the reply is 404.
    const auto refused = send("GET", "/diagnostics", {tokenHeader});
    EXPECT_EQ(refused.statusCode, 401);
    EXPECT_EQ(json(refused)["reason_code"], "unauthorized");
    EXPECT_EQ(send("POST", "/local-control/pairing/devices/remove?deviceID=ana-phone").statusCode, 404);
}

TEST_F(BridgeAPIEndToEndTest, APhoneIsServedWhileItsLastSeenTimeCannotBeWritten) {
    const auto paired = send("POST", "/pairing/token", {"x-zephrin-pairing-code: 111111", "x-zephrin-client-device-id: ana"});
    const std::string tokenHeader = "x-zephrin-bridge-token: " + json(paired)["pairing_token"].get<std::string>();
    // As on a full disk: every write of the device list fails.
    const pairing_test::BlockedFolder blocked(directory.path() / "Security");
    for (const auto& [method, target] : {std::pair{"GET", "/quality-capability?queue=Office"}, std::pair{"GET", "/diagnostics"}}) {
        SCOPED_TRACE(target);
        // The clock moves 61 s before each request, so each one brings a new last-seen time to
        // record.
        clock.now += 61s;
        const auto response = send(method, target, {tokenHeader});
        EXPECT_EQ(response.statusCode, 200) << response.body;
    }
    // The in-memory record still holds the latest time, even though it could not be written to
    // disk.
    EXPECT_EQ(pairing->managementSnapshot().pairedDevices.at(0).lastSeenAt, clock.now);
}

// The health request is answered on the event loop itself; a failure there (memory running out while
// its line is logged) must cost that request a 500, never the loop that serves every connection.
TEST_F(BridgeAPIEndToEndTest, AFailureWhileAnsweringOnTheEventLoopIsA500AndTheLoopGoesOn) {
    // Atomic because the logger runs on the server's loop thread while the test thread changes it.
    std::atomic<bool> loggingFails = true;
    // A copy of the dependencies, so that only this test's router gets the failing logger.
    BridgeAPIRequestRouter::Dependencies dependencies = recording.dependencies;
    dependencies.support.logger.record = [&loggingFails](const BridgeAPILogEvent&) {
        if (loggingFails) throw std::bad_alloc();
    };
    const auto failingRouter = std::make_shared<BridgeAPIRequestRouter>(dependencies);
    testing::TestHTTPServer onOneLoop([&](LocalHTTPServerConfiguration& configuration) {
        serveThrough(failingRouter, configuration);
        // With a single event loop thread, a failure that stopped the loop would leave the last
        // request unanswered.
        configuration.eventLoopThreads = 1;
    });
    const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Three failures in a row show that every failing request is answered, not only the first one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto failed = testing::parseHTTPResponse(testing::exchange(onOneLoop.port(), health));
        ASSERT_TRUE(failed) << attempt;
        EXPECT_EQ(failed->statusCode, 500);
        // The bad_alloc thrown by the logger is reported with the reason code unknown.
        EXPECT_EQ(json(*failed)["reason_code"], "unknown");
    }
    loggingFails = false;
    // The same single loop answers normally once logging works again.
    const auto served = testing::parseHTTPResponse(testing::exchange(onOneLoop.port(), health));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->statusCode, 200);
}

TEST_F(BridgeAPIEndToEndTest, FiveRefusedTokensLockTheAddressOut) {
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // A well-formed 64-character token that no paired device holds.
        EXPECT_EQ(send("GET", "/diagnostics", {"x-zephrin-bridge-token: " + std::string(64, 'a')}).statusCode, 401);
    }
    // After five refusals, even the health route, which needs no token, is refused with 429 from
    // that address.
    const auto locked = send("GET", "/health");
    EXPECT_EQ(locked.statusCode, 429);
    EXPECT_EQ(json(locked)["reason_code"], "rate-limited");

    // 31 s of the server's clock is enough for the lockout to lapse.
    server->advanceClock(31s);
    EXPECT_EQ(send("GET", "/health").statusCode, 200);
}

TEST_F(BridgeAPIEndToEndTest, LocalControlRefusesWhatABrowserSends) {
    // A request with an Origin header is refused before it reaches the pairing service.
    const auto withOrigin = send("POST", "/local-control/pairing/disable", {"Origin: http://evil.example"});
    EXPECT_EQ(withOrigin.statusCode, 403);
    EXPECT_EQ(json(withOrigin)["reason_code"], "unauthorized");

    // The Host names something other than the loopback address, so the request is refused even
    // though it arrives over loopback.
    const std::string request = "POST /local-control/pairing/disable HTTP/1.1\r\nHost: rebind.example:" + std::to_string(server->port()) +
                                "\r\nContent-Length: 0\r\n\r\n";
    const auto rebound = testing::parseHTTPResponse(testing::exchange(server->port(), request));
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->statusCode, 403);

    EXPECT_TRUE(pairing->managementSnapshot().isPairingAllowed) << "neither request reached the pairing service";
    // Refusals of a browser are not authentication failures: the companion apps stay unlocked.
    for (int attempt = 0; attempt < 5; ++attempt) send("GET", "/local-control/printers", {"Origin: null"});
    // Five refused browser requests do not count toward the five-refusal lockout, so this request
    // is still served.
    EXPECT_EQ(send("GET", "/local-control/printers").statusCode, 200);
}

TEST_F(BridgeAPIEndToEndTest, ALargeBodyThatWouldBeRefusedIsAnsweredAtItsHeadAndNeverStored) {
    const auto paired = send("POST", "/pairing/token", {"x-zephrin-pairing-code: 111111", "x-zephrin-client-device-id: ana"});
    const std::string token = json(paired)["pairing_token"];
    // Above the in-memory threshold, below the body limit: such a body would be spooled to disk.
    const std::string declared = "Content-Length: 900000\r\n";
    // Sends only the head with the declared length and no body, then reads until the server
    // closes. An answer therefore shows that the server replied from the head alone.
    const auto headOnly = [&](const std::string& head) {
        testing::RawHTTPClient client(server->port());
        client.send(head + declared + "\r\n");
        return testing::parseHTTPResponse(client.readUntilClosed());
    };
    struct Row {
        std::string name;
        std::string head;
        int status;
    };
    // Each row is refused for a different reason, and every reason can be judged from the head
    // alone.
    const std::vector<Row> rows{
        {"no route", "POST /upload/everything HTTP/1.1\r\n", 404},
        {"no token", "POST /submit/images HTTP/1.1\r\n", 401},
        {"a token of no paired phone", "POST /submit/images HTTP/1.1\r\nx-zephrin-bridge-token: " + std::string(64, 'b') + "\r\n", 401},
        {"a browser on local control", "POST /local-control/printers/refresh HTTP/1.1\r\nOrigin: http://evil.example\r\n", 403},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto response = headOnly(row.head);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->statusCode, row.status);
        // Even replies given at the head carry a request id.
        EXPECT_TRUE(response->header("x-zephrin-request-id"));
    }
    // Counts calls that asked the server for its spool folder, which would be needed to store a
    // large body.
    EXPECT_EQ(server->spoolDirectoryCalls(), 0) << "no refused body was stored";
    EXPECT_TRUE(recording.calls().empty()) << "no work behind a route started";

    // The same body size, sent with a valid token, is accepted and is spooled.
    const auto accepted = send("POST", "/submit/images", {"x-zephrin-bridge-token: " + token}, std::string(900000, 'j'));
    EXPECT_EQ(accepted.statusCode, 200) << accepted.body;
    EXPECT_EQ(recording.calls(), std::vector<std::string>{"submissions.submitImageBundle"});
    EXPECT_GT(server->spoolDirectoryCalls(), 0);
    // Diagnostics record the full body size of the accepted request.
    EXPECT_EQ(router->dependencies().support.diagnostics.store().events().back().requestBodyBytes, 900000);
}

TEST_F(BridgeAPIEndToEndTest, SlowBodiesFromManyAddressesNeitherTakeEverySlotNorKeepAnHonestClientOut) {
    // The pairing route reads no body: a large one is refused at its head, a small one trickled.
    testing::RawHTTPClient large(server->port());
    large.send("POST /pairing/token HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
    const auto refused = testing::parseHTTPResponse(large.readUntilClosed());
    ASSERT_TRUE(refused);
    // 413 rather than a pairing error: the declared size is judged before the missing pairing
    // code.
    EXPECT_EQ(refused->statusCode, 413);
    EXPECT_EQ(json(*refused)["reason_code"], "request-too-large");

    // 1,100 connections from 100 addresses, more than the server's 1,024 slots, each sending a head
    // and then its body a byte at a time.
    std::vector<std::unique_ptr<testing::RawHTTPClient>> attackers;
    for (int index = 0; index < 1100; ++index) {
        const std::string source = "127.0.0." + std::to_string(2 + index % 100);
        attackers.push_back(std::make_unique<testing::RawHTTPClient>(server->port(), source.c_str()));
        // Declares 1,000 body bytes and sends one of them, leaving 999 to trickle in.
        attackers.back()->send("POST /pairing/token HTTP/1.1\r\nContent-Length: 1000\r\n\r\nx");
    }
    const auto attackOpened = std::chrono::steady_clock::now();
    std::atomic<bool> attacking = true;
    // One byte per connection every 100 ms, so a 999-byte remainder would take about 100 s, far
    // longer than the test runs.
    std::thread trickle([&] {
        while (attacking) {
            for (auto& attacker : attackers) attacker->send("x");
            std::this_thread::sleep_for(100ms);
        }
    });
    // No connection younger than this makes room, so that an honest client's head may follow its
    // connection: the honest client comes once the attack is that old, however fast the machine
    // opened it.
    std::this_thread::sleep_until(attackOpened + LocalHTTPServerConnectionRegistry::minimumAgeToEvict + 200ms);

    int answered = 0;
    std::chrono::steady_clock::duration slowest{};
    for (int request = 0; request < 20; ++request) {
        const auto startedAt = std::chrono::steady_clock::now();
        const auto response = testing::parseHTTPResponse(
            testing::exchange(server->port(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        // Keeps the longest round trip seen, which the check below uses.
        slowest = std::max(slowest, std::chrono::steady_clock::now() - startedAt);
        if (response && response->statusCode == 200) ++answered;
    }
    // The trickle loop stops on this flag, and it must stop before join, which would otherwise
    // never return.
    attacking = false;
    trickle.join();
    EXPECT_EQ(answered, 20) << "every health request of the honest client was answered";
    // Generous: a refused client would have had no answer at all.
    EXPECT_LT(slowest, 10s);
    // The slowest round trip is printed to the test output.
    std::cout << "slowest health request during the attack: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms\n";
}

} // namespace
} // namespace zephrin
