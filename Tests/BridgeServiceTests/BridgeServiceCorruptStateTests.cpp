// The program over state files that a crash, a full disk or a stray editor left unusable: each is set
// aside with one line naming it, and the service starts as if it were missing. The real program as a
// child process.
#include "Support/BridgeServiceProcess.hpp"
#include "LoopbackHTTP.hpp"

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace zephrin::testing {
namespace {

using namespace std::chrono_literals;

// The lines of output that contain text.
std::vector<std::string> linesContaining(const std::vector<std::string>& lines, const std::string& text) {
    // Matching lines keep their output order, so a count of one below means the text appeared on
    // exactly one line, not that it appeared once within a longer line.
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

TEST(BridgeServiceCorruptStateTest, AHalfWrittenDeviceListAndACutShortIdentityAreSetAsideAndPhonesPairAgain) {
    TemporaryDirectory home;
    const auto pairedAt = std::chrono::system_clock::now() - 24h;
    const std::string list =
        encodePairedDeviceRecords({{"ana", "Ana", std::nullopt, sha256Hex(sha256Hex("ana's token")), pairedAt, pairedAt, std::nullopt}});
    // Cutting the encoded list at half its length leaves JSON that ends mid-record and cannot be
    // parsed; a 300-byte list keeps its first 150 bytes.
    const std::string halfList = list.substr(0, list.size() / 2);
    const std::string cutIdentity = "zrhelper-0f1e2d3c";
    // Both files go under the home handed to the service, at the paths it reads when it starts.
    home.write("data/ZephrinDodIzozud/Security/paired-devices.v1.json", halfList);
    home.write("data/ZephrinDodIzozud/Identity/local-helper-id.v1", cutIdentity);

    // CUPS_SERVER names a socket that is never created in home, so the service has no scheduler to
    // reach; startup and pairing are all this test needs.
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0", "--queue", "Office_Printer"}, home.path(),
                                 {{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}});
    service.awaitBanner();
    const std::vector<std::string> lines = service.standardOutputLines();
    // One line per broken file: each is set aside, and reported, once.
    EXPECT_EQ(linesContaining(lines, "path=Security/paired-devices.v1.json").size(), 1u) << service.standardOutput();
    EXPECT_EQ(linesContaining(lines, "path=Identity/local-helper-id.v1").size(), 1u) << service.standardOutput();
    const std::filesystem::path data = home.path() / "data" / "ZephrinDodIzozud";
    // The set-aside copies hold the broken bytes unchanged, beside the path the service uses.
    EXPECT_EQ(readFile(data / "Security" / "paired-devices.v1.json.unreadable"), halfList);
    EXPECT_EQ(readFile(data / "Identity" / "local-helper-id.v1.unreadable"), cutIdentity);
    const std::string identity = readFile(data / "Identity" / "local-helper-id.v1");
    // A fresh identity of 46 characters now stands where the cut one was.
    EXPECT_EQ(identity.size(), 46u) << identity;

    // Ana pairs again with the banner's code, and the token she gets opens a route that needs one.
    const LoopbackHTTPResponse paired = loopbackRequest(
        service.port(), "POST", "/pairing/token",
        {"X-Zephrin-Pairing-Code: " + service.pairingCode(), "X-Zephrin-Client-Device-ID: ana", "X-Zephrin-Client-Device-Name: Ana"});
    ASSERT_EQ(paired.statusCode, 200) << paired.body;
    const std::string token = nlohmann::json::parse(paired.body).at("pairing_token");
    EXPECT_EQ(loopbackRequest(service.port(), "GET", "/diagnostics", {"X-Zephrin-Bridge-Token: " + token}).statusCode, 200);
    // Setting the files aside writes nothing to standard error.
    EXPECT_EQ(service.standardError(), "");
}

} // namespace
} // namespace zephrin::testing
