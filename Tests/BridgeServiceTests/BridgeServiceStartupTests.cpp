// The program's start: its banner, and the one-line failures before and during the start, with the
// real program as a child process.
#include "Support/BridgeServiceProcess.hpp"
#include "LoopbackHTTP.hpp"

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/StandardStreams.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zephrin::testing {
namespace {

// A scheduler address where nothing listens: every CUPS request and lpstat fail at once.
std::map<std::string, std::string> noScheduler(const TemporaryDirectory& home) {
    return {{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}};
}

// The lines of text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Runs the program to its end with arguments and environment.
ChildProcessOutcome runService(const TemporaryDirectory& home, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
    std::vector<std::string> envArguments = serviceEnvironment(home.path(), environment);
    envArguments.insert(envArguments.begin(), "-i");
    envArguments.push_back(ZEPHRIN_SERVICE_PROGRAM);
    envArguments.insert(envArguments.end(), arguments.begin(), arguments.end());
    return runChildProcess("/usr/bin/env", envArguments, 120.0);
}

// A TCP listener on every IPv4 address at a port the system picks, held while the object lives.
class BusyPort {
public:
    BusyPort() : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(descriptor_, 1) != 0 || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot hold a port");
        port_ = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(descriptor_); }
    BusyPort(const BusyPort&) = delete;
    BusyPort& operator=(const BusyPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int descriptor_;
    std::uint16_t port_ = 0;
};

// A scheduler on a Unix socket that answers every IPP request with client-error-forbidden, as one
// whose policy refuses this user would: lpstat then fails, and so does queue discovery.
class RefusingScheduler {
public:
    explicit RefusingScheduler(const std::filesystem::path& socketPath)
        : socketPath_(socketPath), descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(descriptor_, 8) != 0)
            throw std::runtime_error("cannot listen on " + socketPath.string());
        thread_ = std::thread([this] { serve(); });
    }
    ~RefusingScheduler() {
        ::shutdown(descriptor_, SHUT_RDWR);
        ::close(descriptor_);
        thread_.join();
    }
    RefusingScheduler(const RefusingScheduler&) = delete;
    RefusingScheduler& operator=(const RefusingScheduler&) = delete;

    std::map<std::string, std::string> environment() const { return {{"CUPS_SERVER", socketPath_.string()}}; }

private:
    // Answers the requests of one client after another until the listener is shut down.
    void serve() {
        for (int client; (client = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            std::string buffer;
            while (answerOne(client, buffer)) {
            }
            ::close(client);
        }
    }

    // Reads one request from client and answers it; false when the client is gone.
    static bool answerOne(int client, std::string& buffer) {
        const auto readMore = [&] {
            char chunk[65536];
            const ssize_t count = ::read(client, chunk, sizeof chunk);
            if (count > 0) buffer.append(chunk, static_cast<std::size_t>(count));
            return count > 0;
        };
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!readMore()) return false;
        std::size_t length = 0;
        const std::string head = asciiLowercased(buffer.substr(0, headEnd));
        if (const std::size_t at = head.find("content-length:"); at != std::string::npos) length = std::stoul(head.substr(at + 15));
        while (buffer.size() < headEnd + 4 + length)
            if (!readMore()) return false;
        const std::string requestID = buffer.size() >= headEnd + 12 ? buffer.substr(headEnd + 8, 4) : std::string("\0\0\0\1", 4);
        buffer.erase(0, headEnd + 4 + length);

        const auto attribute = [](char tag, std::string_view name, std::string_view value) {
            std::string bytes(1, tag);
            bytes += static_cast<char>(name.size() >> 8);
            bytes += static_cast<char>(name.size() & 0xff);
            bytes += name;
            bytes += static_cast<char>(value.size() >> 8);
            bytes += static_cast<char>(value.size() & 0xff);
            bytes += value;
            return bytes;
        };
        // IPP 2.0, client-error-forbidden, the request's id, the two required operation attributes.
        const std::string ipp = std::string("\x02\x00\x04\x01", 4) + requestID + "\x01" + attribute('\x47', "attributes-charset", "utf-8") +
                                attribute('\x48', "attributes-natural-language", "en") + "\x03";
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) + "\r\n\r\n" + ipp;
        return writeAll(client, reply);
    }

    std::filesystem::path socketPath_;
    int descriptor_;
    std::thread thread_;
};

bool hasBannerLine(const std::string& output) {
    return output.find("ZephrinDodIzozud listening on") != std::string::npos ||
           output.find("ZephrinDodIzozud pairing code") != std::string::npos || output.find("Published queues") != std::string::npos;
}

TEST(BridgeServiceStartupTest, BannerNamesTheBoundPortTheCodeAndThePinnedQueue) {
    TemporaryDirectory home;
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0", "--queue", "Office_Printer", "--display-name", "照片打印机"},
                                 home.path(), noScheduler(home));
    service.awaitBanner();
    // Port 0 asks the system for a port: the banner names the one it gave, not 0.
    EXPECT_NE(service.port(), 0);
    EXPECT_TRUE(std::regex_match(service.pairingCode(), std::regex("[0-9]{6}"))) << service.pairingCode();
    EXPECT_EQ(service.publishedQueues(), "照片打印机");
    // The advertisement is requested before the banner and reports on its own thread, so its lines
    // may come first; the banner's three lines keep their order.
    std::vector<std::string> lines;
    for (std::string& line : service.standardOutputLines())
        if (hasBannerLine(line)) lines.push_back(std::move(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ZephrinDodIzozud listening on " + std::to_string(service.port()));
    EXPECT_EQ(lines[1], "ZephrinDodIzozud pairing code: " + service.pairingCode());
    EXPECT_EQ(lines[2], "Published queues: 照片打印机");

    const LoopbackHTTPResponse health = loopbackRequest(service.port(), "GET", "/health");
    EXPECT_EQ(health.statusCode, 200) << health.body;
    EXPECT_EQ(service.standardError(), "");
}

TEST(BridgeServiceStartupTest, APortInUseIsOneListenerLineAndStatusOne) {
    TemporaryDirectory home;
    BusyPort busy;
    const ChildProcessOutcome outcome =
        runService(home, {"--port", std::to_string(busy.port()), "--queue", "Office_Printer"}, noScheduler(home));
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::vector<std::string> errorLines = linesOf(outcome.standardError);
    ASSERT_EQ(errorLines.size(), 1u) << outcome.standardError;
    EXPECT_TRUE(errorLines[0].starts_with("Listener failed: ")) << errorLines[0];
    EXPECT_FALSE(hasBannerLine(outcome.standardOutput)) << outcome.standardOutput;
}

TEST(BridgeServiceStartupTest, AFailedQueueResolutionIsOneFailedLineAndStatusOne) {
    TemporaryDirectory home;
    // Without a pinned queue the queues are discovered, and the scheduler refuses lpstat.
    const RefusingScheduler scheduler(home.path() / "refusing.sock");
    const ChildProcessOutcome outcome = runService(home, {"--port", "0"}, scheduler.environment());
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::vector<std::string> errorLines = linesOf(outcome.standardError);
    ASSERT_EQ(errorLines.size(), 1u) << outcome.standardError;
    EXPECT_TRUE(errorLines[0].starts_with("ZephrinDodIzozud failed: ")) << errorLines[0];
    EXPECT_FALSE(hasBannerLine(outcome.standardOutput)) << outcome.standardOutput;
}

TEST(BridgeServiceStartupTest, AnUnwritableDataFolderIsOneFailedLineAndStatusOne) {
    TemporaryDirectory home;
    // The helper identifier cannot be saved where a file stands in for the data folder.
    home.write("data/ZephrinDodIzozud", "not a folder");
    const ChildProcessOutcome outcome = runService(home, {"--port", "0", "--queue", "Office_Printer"}, noScheduler(home));
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::vector<std::string> errorLines = linesOf(outcome.standardError);
    ASSERT_EQ(errorLines.size(), 1u) << outcome.standardError;
    EXPECT_TRUE(errorLines[0].starts_with("ZephrinDodIzozud failed: ")) << errorLines[0];
    EXPECT_FALSE(hasBannerLine(outcome.standardOutput)) << outcome.standardOutput;
}

// A state file that cannot be read is skipped (a durable job record) or set aside (the recent jobs):
// the service starts all the same, and says which file it was, once each.
TEST(BridgeServiceStartupTest, AnUnreadableStateFileIsNamedOnOneLine) {
    TemporaryDirectory home;
    home.write("data/ZephrinDodIzozud/jobs/job-S-1/durable-print-job.json", "{\"schemaVersion\":1,\"helperJobID\":");
    home.write("data/ZephrinDodIzozud/recent-jobs.json", "garbage");
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0", "--queue", "Office_Printer"}, home.path(), noScheduler(home));
    service.awaitBanner();
    for (const std::string name : {"job-S-1/durable-print-job.json", "recent-jobs.json"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(service.awaitOutputLine(name, std::chrono::seconds(30))) << service.standardOutput();
        const std::vector<std::string> lines = service.standardOutputLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(name) != std::string::npos; }), 1)
            << service.standardOutput();
    }
    EXPECT_TRUE(std::filesystem::exists(home.path() / "data/ZephrinDodIzozud/recent-jobs.json.unreadable"));
}

} // namespace
} // namespace zephrin::testing
