/*
 * Runs small shell scripts through CommandLineTool::run and checks its results: standard output
 * with blank lines and edge spaces trimmed on success, an InfrastructureError with a cleaned
 * message on a non-zero exit or a timeout, and the matching event in
 * RecordingInfrastructureSupport. Further cases check that both pipes are drained, that huge
 * output is cut at a line boundary, and that a tool which cannot start throws std::system_error
 * and records nothing. tool writes the scripts into the test's temporary directory; failureOf
 * insists that a run fails; processRuns and endsSoon read /proc so the tests can watch processes
 * that are not their children.
 */
#include "ZephrinDodIzozud/Infrastructure/ProcessExecution/CommandLineTool.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <system_error>

#include <gtest/gtest.h>

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozudTests/RecordingInfrastructureSupport.hpp"

namespace zephrin {
namespace {

using testing::TemporaryDirectory;

class CommandLineToolTest : public ::testing::Test {
protected:
    // Writes an executable shell script and returns its path.
    std::string tool(const std::string& name, const std::string& body) {
        const auto path = directory.write(name, "#!/bin/sh\n" + body + "\n");
        // Permissions become read, write and execute for the owner only; a file written without
        // this is not executable, as the last test relies on.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    // The failure of a run that must fail with an InfrastructureError.
    InfrastructureError failureOf(const std::string& path, std::optional<double> timeout = std::nullopt) {
        try {
            CommandLineTool::run(path, {}, timeout, recorder.support);
        } catch (const InfrastructureError& error) {
            return error;
        }
        ADD_FAILURE() << path << " did not fail";
        // A placeholder return after the recorded failure, so the function still yields a value.
        return InfrastructureError::commandTimedOut("");
    }

    // True while the process runs; a zombie left for an init that does not reap counts as ended.
    static bool processRuns(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return false;
        // The state letter follows the parenthesised command name, which may itself hold
        // parentheses, so the last one is found: in "123 (sleep) S ...", text[end + 2] is 'S'.
        const std::size_t end = text.rfind(')');
        return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z' && text[end + 2] != 'X';
    }

    // True when the process has ended or ends within a few seconds: a helper of the tool is not our
    // child, so its end after SIGKILL can only be watched for.
    static bool endsSoon(pid_t pid) {
        // Five-second bound, checked every 10 ms.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (processRuns(pid)) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    TemporaryDirectory directory;
    RecordingInfrastructureSupport recorder;
};

TEST_F(CommandLineToolTest, ReturnsTrimmedStandardOutputAndPassesArgumentsUnchanged) {
    struct Case { const char* body; std::vector<std::string> arguments; const char* expected; };
    const std::vector<Case> cases{
        {"exit 0", {}, ""},
        {"printf '\\n\\n  first\\n\\n second  \\n \\n'", {}, "first\n\n second"},
        {"printf '%s|' \"$@\"", {"-t", "two words", "$HOME", ""}, "-t|two words|$HOME||"},
        {"printf 'ok\\377\\n'", {}, ""},
        {"echo '  队列 空闲  '; echo ignored >&2", {}, "队列 空闲"},
    };
    // Successful runs, even one writing to standard error, record no event.
    for (const Case& c : cases) EXPECT_EQ(CommandLineTool::run(tool("t", c.body), c.arguments, std::nullopt, recorder.support), c.expected) << c.body;
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(CommandLineToolTest, ANonZeroExitFailsWithStandardErrorElseStandardOutputAsMessage) {
    struct Case { const char* body; int status; const char* message; const char* description; };
    const std::vector<Case> cases{
        {"echo out; echo ' err ' >&2; exit 2", 2, "err", "t 执行失败，退出码 2。 err"},
        {"echo out; exit 2", 2, "out", "t 执行失败，退出码 2。 out"},
        {"exit 3", 3, "", "t 执行失败，退出码 3。"},
        {"echo 'cannot read /home/amy/photos/a.jpg today' >&2; exit 1", 1, "cannot read <user-path> today",
         "t 执行失败，退出码 1。 cannot read <user-path> today"},
        {"kill -9 $$", 137, "", "t 执行失败，退出码 137。"},
    };
    for (const Case& c : cases) {
        const std::string path = tool("t", c.body);
        const InfrastructureError error = failureOf(path);
        EXPECT_EQ(error, InfrastructureError::commandFailed(path, c.status, c.message)) << c.body;
        EXPECT_EQ(error.errorDescription(), c.description);
        const auto events = recorder.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, InfrastructureEventName::commandFailed);
        EXPECT_EQ(events.back().severity, InfrastructureEventSeverity::error);
        EXPECT_EQ(events.back().fields, (std::map<std::string, std::string>{
                                            {"command", "t"}, {"exitStatus", std::to_string(c.status)}, {"message", c.message}}));
    }
}

TEST_F(CommandLineToolTest, CutsALongMessageAfterSixHundredCharactersNotBytes) {
    std::string sevenHundred;
    // 599 three-byte characters already exceed 600 bytes; then come 101 pairs of e and a combining
    // accent, each pair counting as one character.
    for (int i = 0; i < 700; ++i) sevenHundred += (i < 599 ? "照" : "e\u0301");
    const std::string path = tool("t", "printf '%s' '" + sevenHundred + "' >&2; exit 1");
    const InfrastructureError error = failureOf(path);
    std::string expected;
    for (int i = 0; i < 599; ++i) expected += "照";
    // The cut keeps 600 characters, the last being the first e-and-accent pair whole, and then
    // appends three dots.
    expected += "e\u0301...";
    EXPECT_EQ(error.output(), expected);
    EXPECT_EQ(recorder.events().back().fields.at("message"), expected);
}

TEST_F(CommandLineToolTest, DrainsBothPipesWhileTheToolWritesMoreThanTheyHold) {
    // About 300 KB to standard error, then 1 MiB to standard output; if only one pipe were read,
    // the tool would block writing the other and only the 30-second timeout would end it.
    const std::string path = tool("t", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o; echo");
    const std::string output = CommandLineTool::run(path, {}, 30.0, recorder.support);
    EXPECT_EQ(output, std::string(1048576, 'o'));
}

TEST_F(CommandLineToolTest, KeepsOnlyWholeLinesUpToTheBoundOfHugeOutput) {
    // Writes 9 MiB as 17-byte lines, far past the capture bound.
    const std::string path = tool("t", "yes 0123456789abcdef | head -c 9437184");
    const std::string output = CommandLineTool::run(path, {}, 30.0, recorder.support);
    EXPECT_LE(output.size(), CommandLineTool::maximumCapturedBytes);
    // Cutting at a line end loses less than one 17-byte line, so the result lands within 20 bytes
    // of the bound and ends with a whole line.
    EXPECT_GT(output.size(), CommandLineTool::maximumCapturedBytes - 20);
    EXPECT_TRUE(output.ends_with("0123456789abcdef"));
}

TEST_F(CommandLineToolTest, ATimedOutToolIsStoppedAndReapedWithItsHelpers) {
    struct Case { const char* name; const char* body; };
    const std::vector<Case> cases{
        {"sleeps", "echo $$ > \"$0.pid\"; exec sleep 30"},
        {"traps TERM", "trap '' TERM; echo $$ > \"$0.pid\"; sleep 30 & echo $! > \"$0.helper\"; sleep 30"},
    };
    for (const Case& c : cases) {
        const std::string path = tool("t", c.body);
        const InfrastructureError error = failureOf(path, 0.3);
        EXPECT_EQ(error, InfrastructureError::commandTimedOut(path)) << c.name;
        EXPECT_EQ(error.errorDescription(), "t 执行超时。");
        const auto event = recorder.events().back();
        EXPECT_EQ(event.name, InfrastructureEventName::commandTimedOut);
        // The timeout appears in the event with two decimals.
        EXPECT_EQ(event.fields, (std::map<std::string, std::string>{{"command", "t"}, {"timeoutSeconds", "0.30"}}));
        for (const char* suffix : {".pid", ".helper"}) {
            // The first case writes no helper file, so it is skipped.
            if (!std::filesystem::exists(path + suffix)) continue;
            const pid_t pid = std::stoi(testing::readFile(path + suffix));
            EXPECT_TRUE(endsSoon(pid)) << c.name << suffix;
        }
        // Both cases use the same script path, so stale pid files are removed before the next
        // case.
        std::filesystem::remove(path + ".pid");
        std::filesystem::remove(path + ".helper");
    }
}

TEST_F(CommandLineToolTest, AToolThatCannotStartFailsWithTheSystemErrorAndNoEvent) {
    const std::string missing = (directory.path() / "missing").string();
    // Neither a missing file nor a file without execute permission becomes an InfrastructureError.
    EXPECT_THROW(CommandLineTool::run(missing, {}, 3.0, recorder.support), std::system_error);
    const auto notExecutable = directory.write("plain", "echo hi\n").string();
    EXPECT_THROW(CommandLineTool::run(notExecutable, {}, std::nullopt, recorder.support), std::system_error);
    EXPECT_TRUE(recorder.events().empty());
}

} // namespace
} // namespace zephrin
