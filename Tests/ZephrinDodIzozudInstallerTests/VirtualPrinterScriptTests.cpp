#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Support/VirtualPrinter.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;

// Sends one raw job of size bytes to the printer on 127.0.0.1, as the socket backend does.
void sendJob(std::uint16_t port, std::size_t size) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string bytes(size, 'x');
    ASSERT_EQ(::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(descriptor, SHUT_WR);
    char ignored = 0;
    (void)::recv(descriptor, &ignored, 1, 0);
    ::close(descriptor);
}

// The names of the printer's job files once they are exactly expected, or as they are after 10 s.
std::vector<std::string> jobNamesOnce(const testing::VirtualPrinter& printer, const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        names.clear();
        for (const fs::path& file : printer.jobFiles()) names.push_back(file.filename().string());
        if (names == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return names;
}

// The embedded printer of scripts/run keeps its newest jobs within a count and a byte budget,
// whichever is reached first; the newest job stays even when it alone is over the budget, and job
// numbers never go back when old files go.
TEST(VirtualPrinterScriptTest, KeepsTheNewestJobsWithinItsCountAndByteBudget) {
    const testing::VirtualPrinter printer({"--keep-jobs", "3", "--keep-bytes", "1000"});
    struct Step {
        std::size_t jobBytes;
        std::vector<std::string> kept;
    };
    const std::vector<Step> steps{
        {100, {"job-0001.prn"}},
        {100, {"job-0001.prn", "job-0002.prn"}},
        {100, {"job-0001.prn", "job-0002.prn", "job-0003.prn"}},
        {100, {"job-0002.prn", "job-0003.prn", "job-0004.prn"}},
        {800, {"job-0003.prn", "job-0004.prn", "job-0005.prn"}},
        {900, {"job-0006.prn"}},
        {2000, {"job-0007.prn"}},
        {10, {"job-0008.prn"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.kept.back());
        sendJob(printer.port(), step.jobBytes);
        EXPECT_EQ(jobNamesOnce(printer, step.kept), step.kept);
    }
}

} // namespace
} // namespace zephrin
