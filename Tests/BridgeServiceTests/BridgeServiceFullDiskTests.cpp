// The program on a full disk: a request that fails for it answers as before, and the cause is written
// on a line of its own beside the request's line, with no folder of the user in it. The real
// program as a child process, its jobs folder on a small file system of its own.
#include "Support/BridgeServiceProcess.hpp"
#include "LoopbackHTTP.hpp"
#include "PhoneUploads.hpp"

#include "Support/SkipUnlessCI.hpp"
#include "Support/SmallFileSystem.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace zephrin::testing {
namespace {

using namespace std::chrono_literals;

TEST(BridgeServiceFullDiskTest, AnUploadThatCannotBeWrittenAnswersUnknownAndItsCauseIsWrittenBesideItsLine) {
    if (!SmallFileSystem::canMount()) ZEPHRIN_SKIP_UNLESS_CI("mounting a small file system needs root");
    TemporaryDirectory home;
    const std::string token = sha256Hex("the paired phone");
    home.write(pairedDevicesFile, pairedDevicesFor({token}));
    const SmallFileSystem jobs(home.path() / "data/ZephrinDodIzozud/jobs", 256 * 1024);
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0", "--queue", "Office_Printer"}, home.path(),
                                 {{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}});
    service.awaitBanner();
    ASSERT_GT(jobs.fill(), 0u);

    const std::string pdf = pdfOfSize(64 * 1024);
    std::vector<std::string> headers = uploadHeaders(token, "unit-1", pdf);
    headers.push_back("X-Zephrin-Request-ID: full-disk-upload");
    const LoopbackHTTPResponse response = loopbackRequest(service.port(), "POST", uploadTarget, headers, pdf);
    EXPECT_EQ(response.statusCode, 500);
    EXPECT_EQ(nlohmann::json::parse(response.body).at("reason_code"), "unknown");
    const std::string apiTokens = "request_id=full-disk-upload submission_id=- route=printTaskProtocolUpload method=POST status=500";
    ASSERT_TRUE(service.awaitOutputLine(apiTokens + " reason=unknown", 10s)) << service.standardOutput();
    ASSERT_TRUE(service.awaitOutputLine("No space left on device", 10s)) << service.standardOutput();

    const std::vector<std::string> lines = service.standardOutputLines();
    const auto apiLine = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("ZephrinDodIzozud api ") && line.find("request_id=full-disk-upload") != std::string::npos;
    });
    ASSERT_NE(apiLine, lines.end());
    ASSERT_NE(apiLine + 1, lines.end());
    const std::string& causeLine = *(apiLine + 1);
    EXPECT_TRUE(causeLine.starts_with("ZephrinDodIzozud api_failure request_id=full-disk-upload route=printTaskProtocolUpload message=\""))
        << causeLine;
    EXPECT_NE(causeLine.find("/unit.pdf: No space left on device\""), std::string::npos) << causeLine;
    for (const std::string& line : lines) EXPECT_EQ(line.find(home.path().string()), std::string::npos) << line;
}

} // namespace
} // namespace zephrin::testing
