// The program's log against names that are not UTF-8: whatever the command line or a phone's header
// holds, every line the program writes is UTF-8 text, so the tools that read the log never take it
// for binary. The real program as a child process.
#include "Support/BridgeServiceProcess.hpp"
#include "LoopbackHTTP.hpp"
#include "PhoneUploads.hpp"

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zephrin::testing {
namespace {

using namespace std::chrono_literals;

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

// A byte that is not UTF-8 becomes U+FFFD, as in every other text of a line; the rest, Chinese
// included, is written as it came.
TEST(BridgeServiceLogTest, BytesThatAreNotUTF8ReachTheLogAsReplacementCharacters) {
    TemporaryDirectory home;
    const std::string phoneToken = sha256Hex("the paired phone");
    home.write(pairedDevicesFile, pairedDevicesFor({phoneToken}));
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0", "--queue", "Office\xFF", "--display-name", "照片\xFE打印机"},
                                 home.path(), {{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}});
    service.awaitBanner();
    // The queue is known but its scheduler is not there: the inspection of the queue the header names
    // is logged with its name before the request's own line.
    const LoopbackHTTPResponse refused = loopbackRequest(
        service.port(), "POST", "/resolve-ticket",
        {"X-Zephrin-Bridge-Token: " + phoneToken, "X-Zephrin-Queue: Office\xFF", "X-Zephrin-Submission-ID: s1",
         "X-Zephrin-Paper-Size: fourBySix", "X-Zephrin-Paper-Type: plain", "X-Zephrin-Print-Quality: standard"});
    EXPECT_EQ(refused.statusCode, 503) << refused.body;
    ASSERT_TRUE(service.awaitOutputLine("route=resolveTicket", 30s)) << service.standardOutput();

    const std::vector<std::string> lines = service.standardOutputLines();
    for (const std::string& expected : {"Published queues: 照片" + std::string(replacementCharacter) + "打印机",
                                        "event=submission_queue_inspection queue=Office" + std::string(replacementCharacter) + " "}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(expected) != std::string::npos; }))
            << expected << " in\n" << service.standardOutput();
    }
    std::istringstream errors(service.standardError());
    std::vector<std::string> allLines = lines;
    for (std::string line; std::getline(errors, line);) allLines.push_back(line);
    for (const std::string& line : allLines) EXPECT_TRUE(isValidUTF8(line)) << line;
}

} // namespace
} // namespace zephrin::testing
