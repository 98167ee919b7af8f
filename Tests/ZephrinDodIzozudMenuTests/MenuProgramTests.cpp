#include <cstdlib>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "Support/ChildProcess.hpp"
#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinDodIzozudMenu/SystemTrayWait.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;

// The environment of the built tray program in a temporary home, with the sanitizers' settings of
// this run, followed by extra settings.
std::vector<std::string> programEnvironment(const fs::path& home, std::vector<std::string> extra) {
    std::vector<std::string> command{"-i", "HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH")),
                                     "XDG_RUNTIME_DIR=" + home.string()};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) command.push_back(std::string(name) + "=" + value);
    command.insert(command.end(), extra.begin(), extra.end());
    return command;
}

// The built tray program on a display where no system tray comes (the offscreen platform has none):
// after its wait it writes why to its debug log in the user's state folder and ends with a failure,
// so its unit, which restarts it on failure, tries again a little later. The wait is cut to a second.
TEST(MenuProgramTest, WithoutASystemTrayItWaitsLogsWhyAndEndsWithAFailure) {
    testing::TemporaryDirectory home;
    std::vector<std::string> command = programEnvironment(home.path(), {"QT_QPA_PLATFORM=offscreen", "ZEPHRIN_MENU_TRAY_WAIT_SECONDS=1"});
    command.push_back(ZEPHRIN_MENU_PROGRAM);
    const ChildProcessOutcome outcome = runChildProcess("/usr/bin/env", command, 60);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.standardError;
    const std::vector<std::string> log = testing::readLines(home.path() / ".local/state/ZephrinDodIzozud/menu-app.debug.log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log.front().ends_with("] no system tray became available within 1 s: the tray app ends")) << log.front();
}

// The wait itself: it ends as soon as the tray host is there, and gives up at its limit.
TEST(MenuProgramTest, TheTrayWaitEndsWhenAHostAppearsOrAtItsLimit) {
    testing::ensureWidgetApplication();
    int asked = 0;
    EXPECT_TRUE(SystemTrayWait::waitForSystemTray(std::chrono::seconds(10), std::chrono::milliseconds(5), [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    asked = 0;
    EXPECT_FALSE(SystemTrayWait::waitForSystemTray(std::chrono::milliseconds(50), std::chrono::milliseconds(5), [&] { return ++asked < 0; }));
    EXPECT_GT(asked, 1);
}

// As a session starts it: the tray program first, the panel's tray host five seconds later. Under
// Xvfb (render-screenshots.sh runs this without a tray host): the program waits for the host and
// its icon is then embedded in the host's panel.
TEST(MenuProgramUnderX11, ATrayHostThatStartsLaterShowsTheIcon) {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "runs under Xvfb through render-screenshots.sh";
    testing::ensureWidgetApplication();
    testing::TemporaryDirectory home;
    std::vector<std::string> command{"/usr/bin/env"};
    for (const std::string& setting : programEnvironment(home.path(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + qEnvironmentVariable("DISPLAY").toStdString(),
                                                                       "XAUTHORITY=" + qEnvironmentVariable("XAUTHORITY").toStdString()}))
        command.push_back(setting);
    command.push_back(ZEPHRIN_MENU_PROGRAM);
    const pid_t tray = testing::startChild(command, home.path() / "tray.log");
    testing::runEventLoopFor(std::chrono::seconds(5));
    ASSERT_EQ(::waitpid(tray, nullptr, WNOHANG), 0) << "the tray program ended before a tray host came: "
                                                     << ::testing::PrintToString(testing::readLines(home.path() / "tray.log"));
    const pid_t host = testing::startChild({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                                            "--transparent", "false", "--tint", "0xe8ecf2"},
                                           home.path() / "trayer.log");
    // The icon's window, once embedded, lies below the host's panel window in the window tree.
    const auto embedded = [] {
        std::istringstream tree(runChildProcess("xwininfo", {"-root", "-tree"}, 10).standardOutput);
        std::optional<std::size_t> panelIndent;
        for (std::string line; std::getline(tree, line);) {
            const std::size_t indent = line.find_first_not_of(' ');
            if (indent == std::string::npos) continue;
            if (panelIndent && indent <= *panelIndent) panelIndent.reset();
            if (panelIndent && line.find("(\"ZephrinDodIzozudMenu\" ") != std::string::npos) return true;
            if (!panelIndent && line.find("(\"panel\" \"trayer\")") != std::string::npos) panelIndent = indent;
        }
        return false;
    };
    const bool shown = testing::runEventLoopUntil(embedded, std::chrono::seconds(20));
    if (shown) {
        testing::runEventLoopFor(std::chrono::milliseconds(500));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        testing::saveScreenshot(screen.copy(QRect(screen.width() - 240, 0, 240, 40)).scaled(480, 80), "menu-late-tray-host");
    }
    EXPECT_TRUE(shown) << runChildProcess("xwininfo", {"-root", "-tree"}, 10).standardOutput;
    EXPECT_EQ(::waitpid(tray, nullptr, WNOHANG), 0);
    testing::stopChild(host);
    testing::stopChild(tray);
}

} // namespace
} // namespace zephrin
