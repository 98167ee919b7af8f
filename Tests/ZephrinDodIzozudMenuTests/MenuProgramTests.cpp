#include <cstdlib>

#include <gtest/gtest.h>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

namespace zephrin {
namespace {
namespace fs = std::filesystem;

// The built tray program on a display without a system tray (the offscreen platform has none): it
// writes why to its debug log in the user's state folder and ends with status 0, so its unit, which
// restarts it only on failure, leaves it ended.
TEST(MenuProgramTest, WithoutASystemTrayItLogsWhyAndEndsWithStatusZero) {
    testing::TemporaryDirectory home;
    std::vector<std::string> command{"-i", "HOME=" + home.path().string(), "PATH=" + std::string(std::getenv("PATH")),
                                     "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + home.path().string()};
    // The sanitizers' settings of this run reach the child too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) command.push_back(std::string(name) + "=" + value);
    command.push_back(ZEPHRIN_MENU_PROGRAM);
    const ChildProcessOutcome outcome = runChildProcess("/usr/bin/env", command, 60);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    const std::vector<std::string> log = testing::readLines(home.path() / ".local/state/ZephrinDodIzozud/menu-app.debug.log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log.front().ends_with("] no system tray is available: the tray app ends")) << log.front();
}

} // namespace
} // namespace zephrin
