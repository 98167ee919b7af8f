/*
 * Tests for BridgeMenuContent flatten the Qt menu into strings with lines() and compare the whole
 * list against an expected list built by joined(), which appends the fixed action block. Each test
 * gets a model from MenuModelFixture, which serves it from a stub HTTP service. It wraps that
 * model in content whose help and quit callbacks only count their calls, and sometimes triggers
 * items by their text. Rebuilds after a model change are queued, so settle() runs the event loop
 * before the menu is read again.
 */
#include <QAction>

#include "MenuTestSupport.hpp"
#include "ZephrinDodIzozudMenu/BridgeMenuContent.hpp"

namespace zephrin {
namespace {

// The menu as lines: "-" for a separator, "~" before an item that cannot be chosen.
std::vector<std::string> lines(const BridgeMenuContent& content) {
    // Walks the menu's actions in order, so the result keeps both the item order and the separator
    // positions that the expected lists spell out.
    std::vector<std::string> result;
    for (const QAction* action : content.menu()->actions()) {
        if (action->isSeparator()) result.push_back("-");
        else result.push_back((action->isEnabled() ? "" : "~") + action->text().toStdString());
    }
    return result;
}

// The action block under the status lines, with every item enabled; the busy test passes its own
// tail in which the rescan and stop items carry "~".
const std::vector<std::string> actionLines{"打开控制面板", "-", "重新扫描打印机", "停止服务", "-", "使用指南", "Lumeko助手帮助", "-", "退出"};

// head is taken by value, so callers can pass a braced list and get back a new vector with the
// tail appended.
std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail = actionLines) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class BridgeMenuContentTest : public testing::MenuModelFixture {
protected:
    std::unique_ptr<BridgeMenuContent> makeContent(BridgeMenuModel& model) {
        // Both callbacks capture this and bump the counters that HelpAndQuitCallTheirHandlers
        // checks.
        return std::make_unique<BridgeMenuContent>(model, [this] { ++helpShown; }, [this] { ++quits; });
    }
    // Lets the queued rebuild run.
    void settle() const { testing::runEventLoopFor(std::chrono::milliseconds(20)); }
    // Triggers the first action whose text matches exactly. If none matches, it records a
    // non-fatal failure and the test goes on.
    void trigger(BridgeMenuContent& content, const std::string& text) const {
        for (QAction* action : content.menu()->actions())
            if (action->text().toStdString() == text) return action->trigger();
        ADD_FAILURE() << "no item " << text;
    }

    int helpShown = 0;
    int quits = 0;
};

// As in the rescan tests, a reply flagged true never arrives, so the menu is read in its initial
// state.
TEST_F(BridgeMenuContentTest, BeforeTheFirstReplyTheMenuShowsTheCheckingLinesAndTheReadingLine) {
    stub.answer("GET", "/health", {200, {}, true});
    auto model = makeModel();
    auto content = makeContent(*model);
    EXPECT_EQ(lines(*content), joined({"~正在检查Lumeko助手", "~正在读取本机服务状态…", "-", "~配对状态：正在读取"}));
    EXPECT_TRUE(content->menu()->actions().front()->font().bold());
}

// The healthy fixture serves two printers and the code 123456, which the menu shows split into two
// groups of three.
TEST_F(BridgeMenuContentTest, ARunningServiceListsItsPrintersAndItsCode) {
    auto model = makeHealthyModel();
    auto content = makeContent(*model);
    EXPECT_EQ(lines(*content), joined({"~Lumeko助手正在运行", "~1.2.3 · 已运行 1 分钟", "-", "~Office Laser · 空闲", "~Photo · 正在打印", "-",
                                       "~配对码 123 456", "刷新配对码", "复制配对码"}));
}

TEST_F(BridgeMenuContentTest, PausedPairingStillOffersRenewAndCopyAndTheCopyNoticeStaysInView) {
    serveHealthy();
    stub.answer("GET", "/local-control/pairing/status", {200, QByteArray::fromStdString(testing::pairingState(false, false))});
    stub.answer("GET", "/local-control/printers", {200, R"({"message":"ok","printers":[]})"});
    auto model = makeModel();
    // Waits for the pairing read to finish so the content is built from a settled model.
    ASSERT_TRUE(waitFor([&] { return model->pairingState() && !model->isPairingBusy(); }));
    auto content = makeContent(*model);
    // Without printers only the one separator stands before the pairing block.
    EXPECT_EQ(lines(*content), joined({"~Lumeko助手正在运行", "~1.2.3 · 已运行 1 分钟", "-", "~新设备配对已暂停", "刷新配对码", "复制配对码"}));
    // Copying emits a notice, and the rebuild that shows it is queued, hence the settle before
    // reading.
    trigger(*content, "复制配对码");
    settle();
    EXPECT_EQ(lines(*content), joined({"~Lumeko助手正在运行", "~1.2.3 · 已运行 1 分钟", "-", "~新设备配对已暂停",
                                       "~认证码已复制，2 分钟后会自动从剪贴板清除。", "刷新配对码", "复制配对码"}));
}

// The refresh reply never comes, so the model stays busy. Renew is disabled but copy is not.
TEST_F(BridgeMenuContentTest, WhileAnActionRunsRescanStopAndRenewAreDisabled) {
    auto model = makeHealthyModel();
    auto content = makeContent(*model);
    stub.answer("POST", "/local-control/printers/refresh", {200, {}, true});
    trigger(*content, "重新扫描打印机");
    settle();
    EXPECT_EQ(lines(*content), joined({"~正在重新扫描打印机…", "~请稍候…", "-", "~Office Laser · 空闲", "~Photo · 正在打印", "-", "~配对码 123 456",
                                       "~刷新配对码", "复制配对码"},
                                      {"打开控制面板", "-", "~重新扫描打印机", "~停止服务", "-", "使用指南", "Lumeko助手帮助", "-", "退出"}));
}

// After the stop the block is only title and separator, so index 2 below is the pairing line.
TEST_F(BridgeMenuContentTest, AfterAStopTheDetailLineIsGoneAndAFailedPairingReadShowsItsText) {
    auto model = makeHealthyModel();
    auto content = makeContent(*model);
    trigger(*content, "停止服务");
    ASSERT_TRUE(waitFor([&] { return !model->isBusy(); }));
    settle();
    EXPECT_EQ(lines(*content), joined({"~Lumeko助手已停止。", "-", "~配对状态：正在读取"}));

    stub.answer("GET", "/local-control/pairing/status", {500, "{}"});
    model->refreshPairingState();
    ASSERT_TRUE(waitFor([&] { return !model->isPairingBusy(); }));
    settle();
    EXPECT_EQ(lines(*content)[2], "~配对状态：暂时无法读取");
}

// Builds 30 offline printers by hand; the one at index 7 has an empty display name and must appear
// under its queue name Q7.
TEST_F(BridgeMenuContentTest, ThirtyPrintersAreAllListedAndANamelessOneByItsQueue) {
    std::string printers = R"({"message":"ok","printers":[)";
    for (int index = 0; index < 30; ++index) {
        if (index > 0) printers += ",";
        const std::string display = index == 7 ? "" : "Printer " + std::to_string(index);
        printers += R"({"queue_name":"Q)" + std::to_string(index) + R"(","display_name":")" + display +
                    R"(","model_name":"m","status":"offline","profile":"p","printer_type":"t","connection_method":"USB"})";
    }
    serveHealthy();
    stub.answer("GET", "/local-control/printers", {200, QByteArray::fromStdString(printers + "]}")});
    auto model = makeModel();
    ASSERT_TRUE(waitFor([&] { return model->queues().size() == 30; }));
    auto content = makeContent(*model);
    const auto shown = lines(*content);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& line) { return line.ends_with(" · 离线"); }), 30);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "~Q7 · 离线"), shown.end());
}

// Triggering is synchronous, so the counters can be checked without running the event loop.
TEST_F(BridgeMenuContentTest, HelpAndQuitCallTheirHandlers) {
    auto model = makeHealthyModel();
    auto content = makeContent(*model);
    trigger(*content, "Lumeko助手帮助");
    trigger(*content, "退出");
    EXPECT_EQ(helpShown, 1);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace zephrin
