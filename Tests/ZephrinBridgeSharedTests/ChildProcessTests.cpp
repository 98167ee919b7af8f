#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Support/TemporaryDirectory.hpp"

namespace zephrin {
namespace {

namespace fs = std::filesystem;

// The program gets the descriptors passed to it as 3, 4, … in their order, one that already has a
// number among those included, and none of the caller's other descriptors, inheritable or not.
TEST(ChildProcessTest, APassedDescriptorIsAllTheProgramGetsBesideItsStandardStreams) {
    const testing::TemporaryDirectory folder;
    const fs::path file = folder.write("passed.txt", "passed bytes\n");
    const int passed = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(passed, 0);
    const int inheritable = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(inheritable, 0);
    const ChildProcessOutcome outcome = runChildProcess(
        "/bin/sh", {"-c", "cat <&3; readlink /proc/$$/fd/4; ls /proc/$$/fd | sort -n | tr '\\n' ' '"}, 30.0, {}, {passed, STDIN_FILENO});
    ::close(passed);
    ::close(inheritable);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    std::error_code error;
    const std::string standardInput = fs::read_symlink("/proc/self/fd/0", error).string();
    EXPECT_EQ(outcome.standardOutput, "passed bytes\n" + standardInput + "\n0 1 2 3 4 ");
}

} // namespace
} // namespace zephrin
