// The program against clients that should be turned away before they cost anything: bodies that
// carry a wrong device token, from the first moment of the service on and while a paired phone
// keeps it busy, with the real program as a child process and real loopback sockets.
#include "Support/BridgeServiceProcess.hpp"
#include "LoopbackHTTP.hpp"

#include "Support/LargeBodyClient.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace zephrin::testing {
namespace {

using namespace std::chrono_literals;

constexpr int clientsPerWave = 50;
constexpr std::int64_t declaredBytes = 50 * 1024 * 1024;
// Enough to fill the socket buffers several times over: a server that reads the body takes it.
constexpr std::int64_t bytesSentAtMost = 4 * 1024 * 1024;
// Below the server's in-memory threshold, so the phone's own bodies never touch the disk either.
constexpr std::size_t phoneBodyBytes = 400 * 1024;

// Fifty uploads with a well-formed token of no paired phone, each from an address of its own (so
// the lockout of an address plays no part), all at once.
std::vector<LargeBodyOutcome> wrongTokenWave(std::uint16_t port, int firstAddress) {
    std::vector<std::future<LargeBodyOutcome>> clients;
    for (int i = 0; i < clientsPerWave; ++i) {
        LargeBodyRequest request;
        request.head = "POST /interop/print-task/v1/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zephrin-Bridge-Token: " +
                       sha256Hex("stranger " + std::to_string(i)) + "\r\n";
        request.declaredBodyBytes = declaredBytes;
        request.maximumBytesToSend = bytesSentAtMost;
        request.sourceAddress = "127.0.0." + std::to_string(firstAddress + i);
        clients.push_back(std::async(std::launch::async, [port, request] { return sendLargeBody(port, request); }));
    }
    std::vector<LargeBodyOutcome> outcomes;
    for (auto& client : clients) outcomes.push_back(client.get());
    return outcomes;
}

void expectRefusedAtTheHead(const std::vector<LargeBodyOutcome>& outcomes) {
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].statusCode, 401) << "answered after " << outcomes[i].bodyBytesSent << " body bytes";
        EXPECT_LT(outcomes[i].bodyBytesSent, bytesSentAtMost);
    }
}

TEST(BridgeServiceHostileClientTest, BodiesWithAWrongTokenAreRefusedAtTheHeadAndNeverWritten) {
    TemporaryDirectory home;
    const std::string phoneToken = sha256Hex("the paired phone");
    const auto pairedAt = std::chrono::system_clock::now() - 24h;
    home.write("data/ZephrinDodIzozud/Security/paired-devices.v1.json",
               encodePairedDeviceRecords({{"ana", "Ana", std::nullopt, sha256Hex(phoneToken), pairedAt, pairedAt, std::nullopt}}));
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0", "--queue", "Office_Printer"}, home.path(),
                                 {{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}});
    service.awaitBanner();
    FolderWatcher spool(home.path() / "tmp");

    // The first requests the service ever sees.
    expectRefusedAtTheHead(wrongTokenWave(service.port(), 10));

    // The phone's requests each check its token while the strangers keep coming.
    std::atomic<bool> attacking = true;
    std::vector<int> checkStatuses, uploadStatuses;
    std::thread phone([&] {
        const std::string tokenHeader = "X-Zephrin-Bridge-Token: " + phoneToken;
        while (attacking) {
            checkStatuses.push_back(loopbackRequest(service.port(), "GET", "/diagnostics", {tokenHeader}).statusCode);
            // An upload without its metadata: read whole, then refused by the route, never stored.
            uploadStatuses.push_back(
                loopbackRequest(service.port(), "POST", "/interop/print-task/v1/upload", {tokenHeader}, std::string(phoneBodyBytes, 'p'))
                    .statusCode);
        }
    });
    std::this_thread::sleep_for(50ms);
    expectRefusedAtTheHead(wrongTokenWave(service.port(), 70));
    attacking = false;
    phone.join();

    EXPECT_EQ(spool.stop(), 0u) << "no refused body was written";
    ASSERT_FALSE(checkStatuses.empty());
    // The phone's token was accepted throughout; its uploads were refused for their content only.
    EXPECT_EQ(std::count(checkStatuses.begin(), checkStatuses.end(), 200), static_cast<long>(checkStatuses.size()));
    for (const int status : uploadStatuses) EXPECT_TRUE(status >= 400 && status < 500 && status != 401 && status != 429) << status;
}

} // namespace
} // namespace zephrin::testing
