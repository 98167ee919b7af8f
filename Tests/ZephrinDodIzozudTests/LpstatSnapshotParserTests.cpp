/*
 * Checks BridgeLPStatSnapshotParser::parse against captured lpstat -t outputs and against
 * hand-written lines, comparing whole snapshot lists so that order, device address, state and
 * acceptance are all checked at once. Each test is table-driven: a Case holds the input and the
 * expected snapshots, and the loop tags every failure with the fixture file, the line or the case
 * name. The printer helper above lets GoogleTest show snapshots in a readable form.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeLPStatSnapshotParser.hpp"

#include <gtest/gtest.h>

#include "Support/TemporaryDirectory.hpp"

namespace zephrin {

// Shown by GoogleTest when a comparison fails.
static void PrintTo(const BridgeCUPSQueueSnapshot& s, std::ostream* os) {
    *os << "{" << s.queueName << ", " << s.deviceURI.value_or("<none>") << ", " << bridgeCUPSQueueStateTable.rawValue(s.state)
        << ", " << (s.acceptsJobs ? (*s.acceptsJobs ? "accepting" : "rejecting") : "<none>") << "}";
}

namespace {

using State = BridgeCUPSQueueState;
using Snapshots = std::vector<BridgeCUPSQueueSnapshot>;

// Fixtures are read from the Fixtures folder of the source tree given by ZEPHRIN_TEST_SOURCE_DIR,
// not from the build folder.
std::string fixture(const std::string& name) {
    return testing::readFile(std::string(ZEPHRIN_TEST_SOURCE_DIR) + "/Fixtures/" + name);
}

// Each expected snapshot lists queue name, device address, state, and acceptance: true when
// accepting, false when rejecting, nullopt when no acceptance line names the queue. The order in
// the expected lists shows digit runs compared by value, with printer9 before printer10.
TEST(LpstatSnapshotParserTest, ReadsTheFixtures) {
    struct Case { const char* fixture; Snapshots expected; };
    const std::vector<Case> cases{
        // Captured from a scheduler on Debian: file devices lose their scheme.
        {"lpstat-t-debian-english.txt",
         {{"Office_Laser", "///dev/null", State::idle, true},
          {"Office_Laser_2", "///dev/null", State::idle, true},
          {"Photo_Studio", "///tmp/photo-studio.prn", State::paused, false}}},
        // The same scheduler in Chinese: Debian's own wording, with blanks around the queue name,
        // reads as the English output does.
        {"lpstat-t-debian-chinese.txt",
         {{"Office_Laser", "///dev/null", State::idle, true},
          {"Office_Laser_2", "///dev/null", State::idle, true},
          {"Photo_Studio", "///tmp/photo-studio.prn", State::paused, false}}},
        {"lpstat-t-english.txt",
         {{"Lobby", "ipp://192.0.2.40/ipp/print", State::offline, true},
          {"Office_Laser", "socket://192.0.2.20:9100", State::idle, true},
          {"Office_Laser_2", "dnssd://Office%20Laser._ipp._tcp.local./?uuid=4f1c", State::printing, true},
          {"printer9", "lpd://192.0.2.9/queue", State::searching, std::nullopt},
          {"printer10", "usb://Vendor/Model%2010?serial=S10", State::paused, false}}},
        {"lpstat-t-chinese.txt",
         {{"Home_Photo", "usb://Vendor/Photo%20Model?serial=ABC123", State::paused, false},
          {"Office_Laser", "socket://192.0.2.20:9100", State::idle, true},
          {"Office_Laser_2", "dnssd://Office%20Laser._pdl-datastream._tcp.local./?uuid=4f1c", State::printing, true},
          {"Old_Inkjet", "usb://Vendor/Old?serial=X1", State::unknown, std::nullopt},
          {"Studio", "ipp://192.0.2.31:631/ipp/print", State::searching, true}}},
    };
    for (const Case& c : cases) EXPECT_EQ(BridgeLPStatSnapshotParser::parse(fixture(c.fixture)), c.expected) << c.fixture;
}

// Expects precedence among status words: "disabled" gives paused, "now printing" gives printing,
// and the reason after "is idle" overrides idle. connecting-to-device gives searching even when
// paused follows it, Unreachable and offline-report give offline, and media_empty gives paused.
// Unknown wording, an extra blank before the name, or a line naming another queue such as Office_X
// leaves the state unknown.
TEST(LpstatSnapshotParserTest, ClassifiesPrinterLineStatusTextByPrecedence) {
    struct Case { const char* line; State expected; };
    const std::vector<Case> cases{
        {"printer Office disabled since Mon -", State::paused},
        {"printer Office now printing Office-7.  enabled since Mon", State::printing},
        {"printer Office is idle.  enabled since Mon", State::idle},
        {"Printer Office is idle.", State::idle},
        {"printer Office is idle (connecting-to-device, paused)", State::searching},
        {"printer Office is idle - Unreachable", State::offline},
        {"printer Office is idle - offline-report", State::offline},
        {"printer Office is idle - media_empty", State::paused},
        {"printer Office is waiting", State::unknown},
        {"printer   Office is idle.", State::unknown},
        {"打印机Office忙", State::printing},
        {"打印机Office已禁用", State::paused},
        {"打印机 Office 闲置", State::unknown},
        {"打印机 Office 闲置。启用自 2026年12月7日 星期一 10:00:00", State::unknown},
        {"打印机 Office 目前空闲。从 Sun Dec 13 13:39:22 2026 开始启用", State::idle},
        {"打印机 Office 正在打印 Office-7。从 Sun Dec 13 13:39:22 2026 开始启用", State::printing},
        {"打印机 Office 从 Sun Dec 13 13:39:22 2026 开始被禁用 -", State::paused},
        {"打印机 Office 正在保留新任务。从 Sun Dec 13 13:39:22 2026 开始启用", State::unknown},
        {"打印机 Office_X 目前空闲。从 Sun Dec 13 13:39:22 2026 开始启用", State::unknown},
        {"打印机  Office 目前空闲。从 Sun Dec 13 13:39:22 2026 开始启用", State::unknown},
    };
    for (const Case& c : cases) {
        // A device line for Office comes first because the parser reports only queues that have a
        // device line; the size check proves the status line added no queue.
        const Snapshots parsed = BridgeLPStatSnapshotParser::parse(std::string("device for Office: usb://x\n") + c.line);
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].state, c.expected) << c.line;
    }
}

// Expects device lines to be trimmed of blanks and CR, and dropped when the name or address is
// empty or the colon is missing. Of two queues whose names share a prefix, a line is credited to
// the longest name it fits. A repeated line for the same queue replaces the earlier one, and
// output with no device line gives an empty list.
TEST(LpstatSnapshotParserTest, EdgeCasesOfDeviceAcceptingAndPrinterLines) {
    struct Case { const char* name; const char* output; Snapshots expected; };
    const std::vector<Case> cases{
        {"empty output", "", {}},
        {"no device line", "Office accepting requests since Mon\nprinter Office is idle.\n", {}},
        {"device line without other lines", "  device for Office: usb://x  \r\n", {{"Office", "usb://x", State::unknown, std::nullopt}}},
        {"capital D is no device line", "Device for Office: usb://x\n", {}},
        {"empty queue or address", "device for : usb://x\ndevice for Office:   \ndevice for Office\n", {}},
        {"longest queue name wins",
         "device for Office: usb://a\ndevice for Office_2: usb://b\nOffice_2 accepting requests since Mon 01 Jan\n"
         "printer Office_2 is idle.  enabled since Mon\n",
         {{"Office", "usb://a", State::unknown, std::nullopt}, {"Office_2", "usb://b", State::idle, true}}},
        {"later lines replace earlier ones",
         "device for Office: usb://a\ndevice for Office: socket://192.0.2.1\nprinter Office is idle.\nprinter Office disabled\n"
         "Office accepting requests\nOffice not accepting requests\n",
         {{"Office", "socket://192.0.2.1", State::paused, false}}},
        {"acceptance needs the blank in the English form", "device for Office: usb://x\nOfficeaccepting requests\n",
         {{"Office", "usb://x", State::unknown, std::nullopt}}},
        {"Chinese line with an ASCII colon only", "用于Office的设备: usb://x\n", {{"Office", "usb://x", State::unknown, std::nullopt}}},
        {"Chinese line cut at the full-width colon", "用于 A:B 的设备：usb://x\n", {{"A:B", "usb://x", State::unknown, std::nullopt}}},
        {"Chinese acceptance right after the name", "用于Office的设备：usb://x\nOffice不接受请求\n", {{"Office", "usb://x", State::unknown, false}}},
        {"Chinese acceptance after a blank", "用于Office的设备：usb://x\nOffice 正在接受请求，自 2026年12月7日\n",
         {{"Office", "usb://x", State::unknown, std::nullopt}}},
        {"Debian's Chinese acceptance",
         "用于 Office 的设备：usb://a\n用于 Office_2 的设备：usb://b\nOffice 自从 Sun Dec 13 2026 开始接受请求\n"
         "Office_2 自从 Sun Dec 13 2026 不再接受请求\n",
         {{"Office", "usb://a", State::unknown, true}, {"Office_2", "usb://b", State::unknown, false}}},
        {"numeric order", "device for printer10: usb://b\ndevice for printer9: usb://a\ndevice for Printer1: usb://c\n",
         {{"Printer1", "usb://c", State::unknown, std::nullopt},
          {"printer9", "usb://a", State::unknown, std::nullopt},
          {"printer10", "usb://b", State::unknown, std::nullopt}}},
    };
    // The case name, not the output, tags a failure, because several outputs are empty or hard to
    // read in a failure message.
    for (const Case& c : cases) EXPECT_EQ(BridgeLPStatSnapshotParser::parse(c.output), c.expected) << c.name;
}

} // namespace
} // namespace zephrin
