/*
 * Drives InstallerWindowController through install, status check and uninstall, and reads each
 * outcome from its labels, progress bar and buttons. The fixture builds the controller with
 * injected dependencies. Install and uninstall scripts are shell files the test writes under the
 * shipped folder, and health reads go to a loopback stub or a closed port. Alerts, uninstall
 * confirmation, the user systemd check and quit requests go through fixture fields. Timings are
 * cut to tens of milliseconds, and tests wait by spinning the Qt event loop until a condition
 * holds.
 */
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinDodIzozudInstaller/InstallerCommand.hpp"
#include "ZephrinDodIzozudInstaller/InstallerWindowController.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;

// The installer's window over a temporary home, scripts of the test's own beside a fake program
// folder, and a loopback stub of the service's health route. Alerts are recorded, delays cut short.
class InstallerWindowTest : public ::testing::Test {
protected:
    // Only programDirectory points at shipped, so the scripts written under shipped/scripts are
    // the ones found.
    void SetUp() override {
        installation.homeDirectory = home.path();
        installation.installedControlApp = home.path() / ".local/lib/ZephrinDodIzozud/ZephrinDodIzozudControl";
        installation.installedMenuApp = home.path() / ".local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu";
        installation.menuUnitFile = home.path() / ".config/systemd/user/org.zephrin.menu.service";
        installation.installedUninstallScript = home.path() / ".local/lib/ZephrinDodIzozud/scripts/uninstall-bridge";
        installation.programDirectory = shipped.path();
    }

    // An install script that lays out the three components (unless told otherwise) and says so.
    void writeInstallScript(const std::string& body) const {
        // Each run first appends a line to shipped/runs, so a test can tell whether the script has
        // started yet.
        writeScript("install-bridge", "echo ran >> \"" + (shipped.path() / "runs").string() + "\"\n" + body);
    }
    void writeScript(const std::string& name, const std::string& body) const {
        const fs::path path = shipped.write("scripts/" + name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    // Returns shell that creates the three components the installation checks for. The %%h in the
    // printf format lands as %h in the unit file, and the wants symlink makes the menu unit count
    // as enabled.
    std::string layOutComponents() const {
        const std::string lib = (home.path() / ".local/lib/ZephrinDodIzozud").string();
        const std::string units = (home.path() / ".config/systemd/user").string();
        return "mkdir -p '" + lib + "' '" + units + "/graphical-session.target.wants'\n"
               "touch '" + lib + "/ZephrinDodIzozudControl' '" + lib + "/ZephrinDodIzozudMenu'\n"
               "printf '[Service]\\nExecStart=%%h/.local/lib/ZephrinDodIzozud/ZephrinDodIzozudMenu\\n' > '" + units + "/org.zephrin.menu.service'\n"
               "ln -sf '" + units + "/org.zephrin.menu.service' '" + units + "/graphical-session.target.wants/org.zephrin.menu.service'\n";
    }
    // The automatic install and the quit each wait 20 ms, and the post-install health check gets 2
    // attempts 10 ms apart. A 60 ms wait with no quit has therefore outlasted the quit delay.
    std::unique_ptr<InstallerWindowController> makeController(std::optional<QUrl> healthURL = std::nullopt) {
        InstallerTiming timing;
        timing.autoInstallDelay = std::chrono::milliseconds(20);
        timing.quitDelay = std::chrono::milliseconds(20);
        timing.postInstallHealthAttempts = 2;
        timing.postInstallHealthInterval = std::chrono::milliseconds(10);
        // The lambdas read the fixture's fields when called, so a test may change userSystemdRuns
        // or confirmUninstall after construction. showError only records and quit only counts, so
        // nothing pops up or exits.
        return std::make_unique<InstallerWindowController>(InstallerWindowDependencies{
            .installation = installation,
            .healthURL = healthURL.value_or(stub.url("/health")),
            .guideURL = QUrl("file:///guide.html"),
            .dataLoader = std::make_shared<MacControlNetworkDataLoader>(),
            .runScript = [](const std::string& path) { return InstallerCommand::run(path, {}); },
            .userSystemdRuns = [this] { return userSystemdRuns; },
            .guideOpener = MacControlGuideOpener(),
            .showError = [this](const std::string& text) { alerts.push_back(text); },
            .confirmUninstall = [this] { return confirmUninstall; },
            .quit = [this] { ++quits; },
            .appIcon = std::nullopt,
            .timing = timing,
        });
    }
    // The check button stays disabled while an operation runs, so its enabled state stands for
    // idle.
    bool isBusy(const InstallerWindowController& controller) const { return !controller.checkButton().isEnabled(); }
    bool waitUntilIdle(const InstallerWindowController& controller) const {
        return testing::runEventLoopUntil([&] { return !isBusy(controller); });
    }
    void wait(int milliseconds) const { testing::runEventLoopFor(std::chrono::milliseconds(milliseconds)); }
    std::string status(const InstallerWindowController& controller) const { return controller.statusLabel().text().toStdString(); }
    std::string detail(const InstallerWindowController& controller) const { return controller.detailLabel().text().toStdString(); }

    // This comma expression is the first member initializer, so the widget application exists
    // before the later members and any controller are built.
    const bool applicationMade = (testing::ensureWidgetApplication(), true);
    testing::TemporaryDirectory home;
    testing::TemporaryDirectory shipped;
    testing::StubService stub;
    InstallerInstallation installation;
    std::vector<std::string> alerts;
    bool confirmUninstall = true;
    bool userSystemdRuns = true;
    int quits = 0;
};

TEST_F(InstallerWindowTest, OpeningTheWindowInstallsAndASoundInstallationQuits) {
    writeInstallScript(layOutComponents());
    stub.answer("GET", "/health", {200, R"({"message":"ok","version":"1.0.0"})"});
    auto controller = makeController();
    // Construction already shows the waiting install text at 0 %. The install starts only a delay
    // after the window shows, hence no runs file right after show.
    EXPECT_EQ(status(*controller), "正在安装Lumeko助手");
    EXPECT_EQ(detail(*controller), "安装完成后会自动打开Lumeko助手。");
    EXPECT_EQ(controller->progress().value(), 0);
    controller->show();
    EXPECT_FALSE(fs::exists(shipped.path() / "runs"));   // not yet: a moment after the window shows
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return status(*controller) == "已安装并启动"; }));
    EXPECT_EQ(detail(*controller), "已打开Lumeko助手。以后可在「应用程序」中打开它。");
    // On success the bar is full and the install button is locked as installed, but the check
    // button stays usable. Quit then follows exactly once, with no alert.
    EXPECT_EQ(controller->progress().value(), 100);
    EXPECT_EQ(controller->installButton().text().toStdString(), "已安装");
    EXPECT_FALSE(controller->installButton().isEnabled());
    EXPECT_TRUE(controller->checkButton().isEnabled());
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return quits == 1; }));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(InstallerWindowTest, AFailedScriptShowsItsTextKeepsTheProgressAndReEnablesTheButtons) {
    writeInstallScript("echo '  无法写入程序目录。 ' >&2; exit 4");
    auto controller = makeController();
    controller->install();
    EXPECT_EQ(status(*controller), "正在安装并启动…");
    EXPECT_EQ(detail(*controller), "请稍候…");
    EXPECT_FALSE(controller->installButton().isEnabled());
    ASSERT_TRUE(waitUntilIdle(*controller));
    EXPECT_EQ(status(*controller), "操作失败");
    // The script's standard error, trimmed, becomes both the detail and the single alert. The bar
    // stays at 18 instead of reaching 100.
    EXPECT_EQ(detail(*controller), "无法写入程序目录。");
    EXPECT_EQ(alerts, std::vector<std::string>{"无法写入程序目录。"});
    EXPECT_EQ(controller->progress().value(), 18);
    EXPECT_TRUE(controller->installButton().isEnabled());
    EXPECT_EQ(quits, 0);
}

// Without the bundle's icon and without an icon theme (the offscreen platform has none), the tile
// still shows the app's own icon rather than a bare colour.
TEST_F(InstallerWindowTest, TheIconTileShowsTheShippedIconWithoutAnIconTheme) {
    auto controller = makeController();
    const auto* tile = controller->window().findChild<QLabel*>(QStringLiteral("iconTile"));
    ASSERT_NE(tile, nullptr);
    const QImage image = tile->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    // More than 50 distinct pixel colours tells a drawn icon from a tile filled with one colour.
    EXPECT_GT(colours.size(), 50);
}

TEST_F(InstallerWindowTest, AMissingScriptIsNamed) {
    // No install-bridge is written, so the lookup's error text reaches the detail label.
    auto controller = makeController();
    controller->install();
    ASSERT_TRUE(waitUntilIdle(*controller));
    EXPECT_EQ(detail(*controller), "没有找到 install-bridge，请重新下载Lumeko助手。");
}

TEST_F(InstallerWindowTest, AScriptThatSucceedsIsNotReportedInstalledWhileSomethingIsMissing) {
    struct Case {
        std::string name;
        bool components;
        testing::StubService::Reply health;
        std::string detail;
    };
    // The script's own success text is not repeated beside the failure it would contradict.
    const std::vector<Case> cases{
        {"service silent", true, {503, "<html>busy</html>"}, "安装没有完成：后台服务状态异常。"},
        {"components missing", false, {200, R"({"message":"ok"})"}, "安装没有完成：缺少Lumeko助手、Lumeko菜单栏、菜单栏的自动启动项。"},
    };
    // Each case starts from an emptied home and a fresh controller, and waits for the first alert.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        fs::remove_all(home.path() / ".local");
        fs::remove_all(home.path() / ".config");
        writeInstallScript((c.components ? layOutComponents() : "") + "echo 已安装并启动Lumeko助手。");
        stub.answer("GET", "/health", c.health);
        // The stub's request count accumulates across cases, so the reads are measured from this
        // starting value.
        const std::size_t reads = stub.requestCount("GET", "/health");
        auto controller = makeController();
        controller->install();
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return !alerts.empty(); }));
        // A service that does not answer well gets a second read before the verdict.
        EXPECT_EQ(stub.requestCount("GET", "/health") - reads, c.health.status == 200 ? 1u : 2u);
        EXPECT_EQ(status(*controller), "操作失败");
        EXPECT_EQ(detail(*controller), c.detail);
        EXPECT_FALSE(controller->installButtonLocked());
        EXPECT_TRUE(controller->installButton().isEnabled());
        // 60 ms is three times the quit delay, so a failure never schedules a quit.
        wait(60);
        EXPECT_EQ(quits, 0);
    }
}

// Without a user systemd the script installs everything and leaves the start to the next login:
// one story, a success with that note and a full bar, and no waiting for a service nothing started.
// A missing component is still a failure, named without the service.
TEST_F(InstallerWindowTest, AStartLeftToTheNextLoginIsASuccessWithThatNote) {
    userSystemdRuns = false;
    writeInstallScript(layOutComponents());
    // The health URL is a closed port, so a verdict that waited on the service could not succeed.
    // The success here is the deferred-start one, at 100 and with no alert.
    auto controller = makeController(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(testing::closedLoopbackPort())));
    controller->install();
    ASSERT_TRUE(waitUntilIdle(*controller));
    EXPECT_EQ(status(*controller), "已安装，下次登录时启动");
    EXPECT_EQ(detail(*controller), "本机现在没有运行用户级 systemd，后台服务和菜单栏会在下次登录时自动启动。");
    EXPECT_EQ(controller->progress().value(), 100);
    EXPECT_EQ(controller->installButton().text().toStdString(), "已安装");
    EXPECT_FALSE(controller->installButton().isEnabled());
    EXPECT_TRUE(alerts.empty());
    wait(60);
    EXPECT_EQ(quits, 0);   // the note stays on show

    fs::remove_all(home.path() / ".local");
    fs::remove_all(home.path() / ".config");
    writeInstallScript("exit 0");
    // Assigning a new controller destroys the first. This script succeeds but lays nothing out, so
    // the missing components decide the failure and the bar stays at 18.
    controller = makeController(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(testing::closedLoopbackPort())));
    controller->install();
    ASSERT_TRUE(waitUntilIdle(*controller));
    EXPECT_EQ(status(*controller), "操作失败");
    EXPECT_EQ(detail(*controller), "安装没有完成：缺少Lumeko助手、Lumeko菜单栏、菜单栏的自动启动项。");
    EXPECT_EQ(controller->progress().value(), 18);
}

TEST_F(InstallerWindowTest, AnUnreachableServiceAfterTheScriptIsNamedWithTheCause) {
    writeInstallScript(layOutComponents());
    stub.answer("GET", "/health", {503, "{}"});
    auto controller = makeController(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(testing::closedLoopbackPort())));
    controller->install();
    ASSERT_TRUE(waitUntilIdle(*controller));
    // rfind at position 0 tests that the detail begins with this prefix, followed by the cause of
    // the failed connection.
    EXPECT_EQ(detail(*controller).rfind("安装没有完成：后台服务没有响应（", 0), 0u) << detail(*controller);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(InstallerWindowTest, TheStatusCheckReadsTheServiceAndTheInstallation) {
    struct Case {
        std::string name;
        bool components;
        testing::StubService::Reply health;
        std::string status;
        std::string detail;
        std::string installTitle;
        bool installEnabled;
    };
    // The verdict rests on the body: a 500 whose message is ok still counts as running, while a
    // 200 with another message or an HTML page counts as abnormal. No version shows as unknown,
    // and missing components turn the install button into an enabled repair button.
    const std::vector<Case> cases{
        {"running, installed, no version", true, {200, R"({"message":"ok"})"}, "Lumeko助手正在运行", "未知版本 · Lumeko助手已安装", "已安装", false},
        {"running, status not looked at", true, {500, R"({"message":"ok","version":"2.0"})"}, "Lumeko助手正在运行", "2.0 · Lumeko助手已安装", "已安装", false},
        {"running, components missing", false, {200, R"({"message":"ok","version":"2.0"})"}, "Lumeko助手正在运行",
         "2.0 · 缺少Lumeko助手、Lumeko菜单栏、菜单栏的自动启动项", "修复安装", true},
        {"a message that is not ok", true, {200, R"({"message":"starting"})"}, "Lumeko助手状态异常", "请尝试重新安装或打开使用指南。", "安装并启动", true},
        {"an HTML page", true, {200, "<html></html>"}, "Lumeko助手状态异常", "请尝试重新安装或打开使用指南。", "安装并启动", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home.path() / ".local");
        fs::remove_all(home.path() / ".config");
        // The components are laid out by running the shell directly, so only checkStatus goes
        // through the controller.
        if (c.components) {
            writeScript("lay-out", layOutComponents());
            InstallerCommand::run((shipped.path() / "scripts/lay-out").string(), {});
        }
        stub.answer("GET", "/health", c.health);
        auto controller = makeController();
        controller->checkStatus();
        // The checking text is set synchronously, before any reply arrives.
        EXPECT_EQ(status(*controller), "正在检查状态…");
        ASSERT_TRUE(waitUntilIdle(*controller));
        EXPECT_EQ(status(*controller), c.status);
        EXPECT_EQ(detail(*controller), c.detail);
        EXPECT_EQ(controller->installButton().text().toStdString(), c.installTitle);
        EXPECT_EQ(controller->installButton().isEnabled(), c.installEnabled);
        EXPECT_EQ(controller->progress().value(), 18);
    }
}

TEST_F(InstallerWindowTest, TheStatusCheckOfAServiceThatIsNotThereSaysWhy) {
    auto controller = makeController(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(testing::closedLoopbackPort())));
    controller->checkStatus();
    ASSERT_TRUE(waitUntilIdle(*controller));
    // A refused connection reads as not running, with a non-empty cause in the detail and no
    // alert.
    EXPECT_EQ(status(*controller), "Lumeko助手未运行");
    EXPECT_FALSE(detail(*controller).empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(InstallerWindowTest, UninstallAsksFirstAndAfterwardsOffersTheInstallAgain) {
    // No uninstall script is installed under the home, so the one under shipped/scripts runs and
    // touches the marker file.
    writeScript("uninstall-bridge", "touch \"" + (shipped.path() / "uninstalled").string() + "\"");
    auto controller = makeController();
    confirmUninstall = false;
    // A declined confirmation leaves the controller idle at once, and the absent marker after 50
    // ms shows the script never ran.
    controller->uninstall();
    EXPECT_FALSE(isBusy(*controller));
    wait(50);
    EXPECT_FALSE(fs::exists(shipped.path() / "uninstalled"));

    confirmUninstall = true;
    controller->uninstall();
    // Once confirmed, the uninstalling text shows synchronously. Afterwards the install is offered
    // again with the bar full, and no quit follows.
    EXPECT_EQ(status(*controller), "正在卸载…");
    ASSERT_TRUE(waitUntilIdle(*controller));
    EXPECT_TRUE(fs::exists(shipped.path() / "uninstalled"));
    EXPECT_EQ(status(*controller), "已卸载");
    EXPECT_EQ(detail(*controller), "后台服务、Lumeko助手和菜单栏入口已移除。");
    EXPECT_EQ(controller->installButton().text().toStdString(), "安装并启动");
    EXPECT_TRUE(controller->installButton().isEnabled());
    EXPECT_EQ(controller->progress().value(), 100);
    wait(50);
    EXPECT_EQ(quits, 0);
}

// Renders the window in its main states into PNG files when ZEPHRIN_SCREENSHOT_DIR names a folder
// (render-screenshots.sh runs this under Xvfb); each picture must hold more than a few colours.
TEST_F(InstallerWindowTest, Screenshots) {
    if (qEnvironmentVariableIsEmpty("ZEPHRIN_SCREENSHOT_DIR")) GTEST_SKIP() << "screenshots are rendered by render-screenshots.sh";
    // Spinning the event loop for 300 ms before grabbing lets the window lay out and paint the
    // current state.
    const auto capture = [](InstallerWindowController& controller, const std::string& name) {
        testing::runEventLoopFor(std::chrono::milliseconds(300));
        testing::saveScreenshot(controller.window().grab().toImage(), "installer-" + name);
    };
    // The one-second sleep keeps the window mid-install when it is captured.
    writeInstallScript("sleep 1");
    auto controller = makeController();
    controller->window().show();
    capture(*controller, "opened");
    controller->install();
    capture(*controller, "installing");
    controller.reset();

    writeInstallScript("echo '无法写入程序目录：磁盘已满。' >&2; exit 1");
    controller = makeController();
    controller->window().show();
    controller->install();
    ASSERT_TRUE(waitUntilIdle(*controller));
    capture(*controller, "failed");

    // A healthy service with no components laid out yields the repair state.
    stub.answer("GET", "/health", {200, R"({"message":"ok","version":"1.0.0"})"});
    controller->checkStatus();
    ASSERT_TRUE(waitUntilIdle(*controller));
    capture(*controller, "needs-repair");
    controller.reset();

    // Everything installed, and no user systemd to start the service before the next login.
    writeInstallScript(layOutComponents());
    userSystemdRuns = false;
    controller = makeController(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(testing::closedLoopbackPort())));
    controller->window().show();
    controller->install();
    ASSERT_TRUE(waitUntilIdle(*controller));
    capture(*controller, "start-deferred");
}

} // namespace
} // namespace zephrin
