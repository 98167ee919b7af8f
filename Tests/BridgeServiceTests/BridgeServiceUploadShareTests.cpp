// The program under a paired phone that tries to hold every upload slot, and for an honest phone on
// a weak network: one phone's bodies may hold only its share of the spool room, so another phone's
// uploads still go through, and an upload that pauses in the middle still completes. The real
// program as a child process and real loopback sockets.
#include "Support/BridgeServiceProcess.hpp"
#include "LoopbackHTTP.hpp"
#include "PhoneUploads.hpp"

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace zephrin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One upload over a connection of its own, sent piece by piece as the test says.
class UploadConnection {
public:
    explicit UploadConnection(std::uint16_t port) : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (descriptor_ < 0 || ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    ~UploadConnection() { ::close(descriptor_); }
    UploadConnection(const UploadConnection&) = delete;
    UploadConnection& operator=(const UploadConnection&) = delete;

    // Sends all bytes; false once the service has closed the connection.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The status of the reply once it has come, reading for at most limit; 0 while none has, -1 when
    // the reply is not HTTP or the service closed the connection without one.
    int statusWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (reply_.size() < 12) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{descriptor_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) return 0;
            char buffer[4096];
            const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
            if (count <= 0) return -1;
            reply_.append(buffer, static_cast<std::size_t>(count));
        }
        return reply_.starts_with("HTTP/1.1 ") ? std::stoi(reply_.substr(9, 3)) : -1;
    }

private:
    int descriptor_;
    std::string reply_;
};

// The head of an upload by the phone with token that declares bytes and carries no metadata: it
// only ever holds its slot.
std::string tricklingHead(const std::string& token, std::int64_t bytes) {
    return std::string("POST ") + uploadTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zephrin-Bridge-Token: " + token +
           "\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n";
}

class BridgeServiceUploadShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.write(pairedDevicesFile, pairedDevicesFor({trickler, honest}));
        const std::vector<std::string> arguments{"--port", "0", "--queue", "Office_Printer"};
        const std::map<std::string, std::string> environment{{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}};
        service = std::make_unique<BridgeServiceProcess>(ZEPHRIN_SERVICE_PROGRAM, arguments, home.path(), environment);
        service->awaitBanner();
    }

    // An upload by the honest phone that goes out whole, in two halves with pause between them.
    int honestUpload(const std::string& unit, std::size_t bytes, std::chrono::seconds pause = 0s) const {
        const std::string pdf = pdfOfSize(bytes);
        std::string head = std::string("POST ") + uploadTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const std::string& header : uploadHeaders(honest, unit, pdf)) head += header + "\r\n";
        head += "Content-Length: " + std::to_string(pdf.size()) + "\r\n\r\n";
        UploadConnection upload(service->port());
        upload.send(head + pdf.substr(0, pdf.size() / 2));
        std::this_thread::sleep_for(pause);
        upload.send(std::string_view(pdf).substr(pdf.size() / 2));
        return upload.statusWithin(30s);
    }

    TemporaryDirectory home;
    const std::string trickler = sha256Hex("the phone that trickles");
    const std::string honest = sha256Hex("the honest phone");
    std::unique_ptr<BridgeServiceProcess> service;
};

TEST_F(BridgeServiceUploadShareTest, APhoneTricklingTwentyUploadsLeavesRoomForAnotherPhonesUploads) {
    // Twenty uploads of 51.2 MiB each would reserve the whole spool room of 1 GiB at their heads.
    constexpr int tricklingUploads = 20;
    constexpr std::int64_t declaredBytes = 53687091;
    // Every second each upload sends four times the least pace of a body, so the service never cuts
    // one for slowness however long the test runs: the uploads it admitted hold their room to the
    // end, and none comes near its declared length.
    const std::string secondsWorth(4 * LocalHTTPServerConfiguration::defaultMinimumRequestBodyBytesPerSecond, '%');
    std::vector<std::unique_ptr<UploadConnection>> trickles;
    for (int i = 0; i < tricklingUploads; ++i) {
        trickles.push_back(std::make_unique<UploadConnection>(service->port()));
        trickles.back()->send(tricklingHead(trickler, declaredBytes) + secondsWorth);
    }
    std::mutex mutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread trickling([&] {
        std::vector<bool> open(trickles.size(), true);
        std::unique_lock lock(mutex);
        while (!stopped.wait_for(lock, 1s, [&] { return done; }))
            for (std::size_t i = 0; i < trickles.size(); ++i)
                if (open[i]) open[i] = trickles[i]->send(secondsWorth);
    });
    // Every head has been taken in (its body spooling or refused) before the other phone comes.
    const auto heldOrAnswered = [&] {
        std::size_t settled = 0;
        for (const auto& trickle : trickles) settled += trickle->statusWithin(1ms) != 0 ? 1 : 0;
        std::error_code error;
        for (fs::recursive_directory_iterator entry(home.path() / "tmp", error), end; !error && entry != end; entry.increment(error))
            settled += entry->is_regular_file() ? 1 : 0;
        return settled;
    };
    const auto settleBy = std::chrono::steady_clock::now() + 60s;
    while (heldOrAnswered() < trickles.size() && std::chrono::steady_clock::now() < settleBy) std::this_thread::sleep_for(20ms);

    std::vector<int> honestStatuses;
    for (int i = 0; i < 3; ++i) honestStatuses.push_back(honestUpload("unit-" + std::to_string(i), 2500000));
    // The trickling phone holds a quarter of the room all along: five of its uploads, still
    // unanswered; the others were refused.
    int refused = 0;
    int held = 0;
    for (const auto& trickle : trickles) {
        const int status = trickle->statusWithin(500ms);
        refused += status == 503 ? 1 : 0;
        held += status == 0 ? 1 : 0;
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    stopped.notify_all();
    trickling.join();

    EXPECT_EQ(honestStatuses, std::vector<int>(3, 200)) << service->standardOutput();
    EXPECT_EQ(refused, tricklingUploads - 5);
    EXPECT_EQ(held, 5) << service->standardOutput();
}

TEST_F(BridgeServiceUploadShareTest, AnUploadThatPausesTwentySecondsInTheMiddleCompletes) {
    EXPECT_EQ(honestUpload("paused", 2500000, 20s), 200) << service->standardOutput();
}

} // namespace
} // namespace zephrin::testing
