/*
 * Tests the process command runner and the launch agent controller that drives systemctl through
 * it. The runner tests run real shell scripts and check trimmed output, how an error picks its
 * message, timeouts that stop a whole process group, and start failures. The controller tests put
 * a fake systemctl on the search path through FakePrograms, set its exit status and standard error
 * per verb, and read back both the recorded command lines and the audit events the in-memory
 * recorder collected. Tests that expect a failure catch it through commandErrorOf so the error's
 * fields can be compared whole.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "Support/Qt/MacControlTestSupport.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlInMemoryEventRecorder.hpp"
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

namespace zephrin {
namespace {

using testing::FakePrograms;

// True when the process is gone or only a zombie waiting for a parent that does not reap.
bool processEnded(int pid) {
    // kill with signal 0 sends nothing and only checks whether the pid can be signalled; any
    // failure is taken as the process being gone.
    if (::kill(pid, 0) != 0) return true;
    const std::vector<std::string> stat = testing::readLines("/proc/" + std::to_string(pid) + "/stat");
    // In /proc/<pid>/stat the state letter follows the closing parenthesis of the command name, so
    // ") Z " marks a zombie; an empty read counts as still running.
    return !stat.empty() && stat[0].find(") Z ") != std::string::npos;
}

// Returns the MacControlCommandError the action throws, while other exception types pass through
// to the test. When nothing is thrown it records a non-fatal failure and returns an error with
// empty program and message, which also fails any equality check the caller makes.
MacControlCommandError commandErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const MacControlCommandError& error) {
        return error;
    }
    ADD_FAILURE() << "no command error";
    return MacControlCommandError("", 0, MacControlErrorCode::commandFailed, "");
}

TEST(MacControlProcessCommandRunnerTest, ReturnsTrimmedOutputOfAChattyCommandWithoutWaitingForItsTimeout) {
    const MacControlProcessCommandRunner runner;
    // Far more than a pipe holds, on both streams: read while the command runs, it ends at once.
    const auto start = std::chrono::steady_clock::now();
    // The 20 second timeout is above the 10 second limit checked next, so a run that stalled until
    // its timeout fails that check.
    const std::string output = runner.run("/bin/sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' x; head -c 3000000 /dev/zero >&2; echo"}, 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Standard output gets 3,000,000 x characters and a newline, and standard error as many zero
    // bytes; a size of exactly 3,000,000 means the newline was trimmed and standard error was left
    // out of the result.
    EXPECT_EQ(output.size(), 3000000u);
    // Leading spaces and the trailing space and newlines are all trimmed.
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "printf '  hello \\n\\n'"}, 5), "hello");
}

TEST(MacControlProcessCommandRunnerTest, ANonZeroExitFailsWithTheStatusAndStandardErrorElseStandardOutput) {
    const MacControlProcessCommandRunner runner;
    struct Case {
        std::string script;
        int status;
        std::string message;
    };
    // Standard error wins when it has text, trimmed and with a home-folder path shown as
    // <local-path>. Standard output is used only when standard error is empty, and with neither
    // the message is empty. The program is reported as it was passed, "sh" and not a resolved
    // path.
    const std::vector<Case> cases{
        {"echo out; echo ' err /home/ann/x ' >&2; exit 2", 2, "err <local-path>"},
        {"echo only-out; exit 3", 3, "only-out"},
        {"exit 7", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const MacControlCommandError error = commandErrorOf([&] { runner.run("sh", {"-c", c.script}, 5); });
        EXPECT_EQ(error, MacControlCommandError("sh", c.status, MacControlErrorCode::commandFailed, c.message));
    }
}

TEST(MacControlProcessCommandRunnerTest, ATimeOutStopsACommandThatIgnoresSIGTERMAndLeavesNoHelperBehind) {
    testing::TemporaryDirectory directory;
    const std::filesystem::path helperPid = directory.path() / "helper.pid";
    const MacControlProcessCommandRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const MacControlCommandError error = commandErrorOf([&] {
        // The shell ignores SIGTERM and waits on a background sleep that writes its pid to a file,
        // so stopping it after 0.3 seconds takes a signal it cannot ignore, and that signal must
        // reach the sleep too.
        runner.run("/bin/sh", {"-c", "trap '' TERM; sleep 60 & echo $! > '" + helperPid.string() + "'; wait"}, 0.3);
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A timeout reports status 124 with the commandTimedOut code and a fixed message in place of
    // the command's own output.
    EXPECT_EQ(error, MacControlCommandError("/bin/sh", 124, MacControlErrorCode::commandTimedOut, "操作超时。"));
    const std::vector<std::string> pid = testing::readLines(helperPid);
    ASSERT_EQ(pid.size(), 1u);
    // The helper in the command's process group was killed with it (and reaped by its parent's end).
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return processEnded(std::stoi(pid[0])); }, std::chrono::seconds(5)));
}

TEST(MacControlProcessCommandRunnerTest, AProgramThatCannotStartFailsWithTheSystemError) {
    const MacControlProcessCommandRunner runner;
    // An absolute path that does not exist and a bare name not found on the search path both throw
    // std::system_error, not MacControlCommandError.
    EXPECT_THROW(runner.run("/nonexistent/program", {}, 1), std::system_error);
    EXPECT_THROW(runner.run("no-such-program-zephrin", {}, 1), std::system_error);
}

class MacControlLaunchAgentControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        // Writes a minimal unit file so restart finds its configuration; stop takes the unit's
        // name from this file's name.
        unitFile = directory.write("org.zephrin.test.service", "[Service]\n");
    }

    void fakeSystemctl() const { testing::addFakeSystemctl(programs); }
    void answer(const std::string& verb, int status, const std::string& error = "") const {
        testing::answerSystemctl(programs, verb, status, error);
    }
    std::vector<std::string> calls() const { return testing::systemctlCalls(programs); }
    // Flattens each audit event into "name outcome reason", with "-" for no reason code, so a
    // whole sequence compares as strings.
    std::vector<std::string> audits() const {
        std::vector<std::string> outcomes;
        for (const MacControlAuditEvent& event : recorder->audits())
            outcomes.push_back(event.name + " " + event.outcome + " " + event.reasonCode.value_or("-"));
        return outcomes;
    }

    testing::TemporaryDirectory directory;
    FakePrograms programs;
    std::filesystem::path unitFile;
    std::shared_ptr<MacControlInMemoryEventRecorder> recorder = std::make_shared<MacControlInMemoryEventRecorder>();
    // Members initialise in declaration order, so recorder must stay declared above the controller
    // that shares it and whose audit events the tests read.
    MacControlLaunchAgentController controller{std::make_shared<MacControlProcessCommandRunner>(), recorder};
};

TEST_F(MacControlLaunchAgentControllerTest, RestartRunsOneUserRestartOfTheUnit) {
    fakeSystemctl();
    // The label gains a .service suffix; the third argument, the message for a missing unit file,
    // goes unused because the file exists.
    controller.restart("org.zephrin.test", unitFile, "missing");
    EXPECT_EQ(calls(), (std::vector<std::string>{"--user restart org.zephrin.test.service"}));
    EXPECT_EQ(audits(), (std::vector<std::string>{"mac_control_launch_agent.restart accepted -",
                                                  "mac_control_launch_agent.restart succeeded -"}));
}

TEST_F(MacControlLaunchAgentControllerTest, RestartWithoutTheUnitFileRunsNothingAndIsRejected) {
    fakeSystemctl();
    // With no unit file the controller stops before running systemctl and throws status 1, the
    // launchAgentMissingConfiguration code and the caller's message, audited as rejected with a
    // matching reason code.
    const MacControlCommandError error =
        commandErrorOf([&] { controller.restart("org.zephrin.test", directory.path() / "absent.service", "没有找到启动配置，请重新运行安装器。"); });
    EXPECT_EQ(error, MacControlCommandError("systemctl", 1, MacControlErrorCode::launchAgentMissingConfiguration,
                                            "没有找到启动配置，请重新运行安装器。"));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(audits(), (std::vector<std::string>{"mac_control_launch_agent.restart accepted -",
                                                  "mac_control_launch_agent.restart rejected mac-control-launch-agent-missing-configuration"}));
}

TEST_F(MacControlLaunchAgentControllerTest, AFailedRestartIsAuditedAndPassedOn) {
    fakeSystemctl();
    answer("restart", 1, "Job for org.zephrin.test.service failed.");
    const MacControlCommandError error = commandErrorOf([&] { controller.restart("org.zephrin.test", unitFile, "missing"); });
    // The fake's exit status and standard error come through unchanged, and the audit ends in
    // failed with the generic command-failed reason.
    EXPECT_EQ(error.terminationStatus(), 1);
    EXPECT_EQ(error.safeMessage(), "Job for org.zephrin.test.service failed.");
    EXPECT_EQ(audits().back(), "mac_control_launch_agent.restart failed mac-control-command-failed");
}

TEST_F(MacControlLaunchAgentControllerTest, StopOfAUnitThatIsNotLoadedSucceedsOnlyWhenAllowed) {
    fakeSystemctl();
    struct Case {
        int status;
        std::string error;
        bool ignore;
        bool succeeds;
    };
    // With ignore set, "not loaded" anywhere in the error text counts as success whatever its
    // letter case or exit status. Status 5 without ignore, or a different error text with ignore,
    // still fails.
    const std::vector<Case> cases{
        {0, "", false, true},
        {5, "Failed to stop org.zephrin.test.service: Unit org.zephrin.test.service not loaded.", true, true},
        {1, "Unit NOT LOADED", true, true},
        {5, "", false, false},
        {1, "Access denied", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.error);
        answer("stop", c.status, c.error);
        const std::size_t before = recorder->audits().size();
        if (c.succeeds) EXPECT_NO_THROW(controller.stop(unitFile, c.ignore));
        else EXPECT_THROW(controller.stop(unitFile, c.ignore), MacControlCommandError);
        EXPECT_EQ(calls().back(), "--user stop org.zephrin.test.service");
        // Every stop, whether it succeeds or fails, adds exactly two audit events.
        EXPECT_EQ(recorder->audits().size(), before + 2);
        EXPECT_EQ(audits().back(), c.succeeds ? "mac_control_launch_agent.stop succeeded -"
                                              : "mac_control_launch_agent.stop failed mac-control-command-failed");
    }
}

TEST_F(MacControlLaunchAgentControllerTest, IsRunningAsksWhetherTheUnitIsActive) {
    fakeSystemctl();
    EXPECT_TRUE(controller.isRunning("org.zephrin.test"));
    // Unanswered verbs exit with 0, so the unit counts as active; only the exit status of the
    // quiet is-active call is read.
    EXPECT_EQ(calls().back(), "--user is-active --quiet org.zephrin.test.service");
    answer("is-active", 3);
    EXPECT_FALSE(controller.isRunning("org.zephrin.test"));
    // The third constructor argument names the systemctl program; one that cannot start makes
    // isRunning answer false instead of throwing.
    const MacControlLaunchAgentController missing(std::make_shared<MacControlProcessCommandRunner>(), recorder, "/nonexistent/systemctl");
    EXPECT_FALSE(missing.isRunning("org.zephrin.test"));
}

} // namespace
} // namespace zephrin
