/*
 * Runs one child process and turns its outcome into trimmed standard output on success, or a
 * MacControlCommandError on a time-out or a non-zero exit.
 */
#include "ZephrinMacControlSurface/OutputAdapter/MacControlProcessCommandRunner.hpp"

#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"

namespace zephrin {

std::string MacControlProcessCommandRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                                                std::optional<double> timeoutSeconds) const {
    const ChildProcessOutcome outcome = runChildProcess(executable, arguments, timeoutSeconds);
    // The time-out is checked first, so a child stopped for time reports a time-out whatever its
    // exit status and output.
    if (outcome.timedOut)
        throw MacControlCommandError(executable, MacControlCommandError::timedOutStatus, MacControlErrorCode::commandTimedOut, "操作超时。");
    const std::string output = trimmedUTF8OrEmpty(outcome.standardOutput);
    if (outcome.exitStatus == 0) return output;
    const std::string error = trimmedUTF8OrEmpty(outcome.standardError);
    // Standard error is the message when it has text; otherwise standard output is used. For
    // example, exit 2 with empty standard error and output "x" throws with message "x".
    throw MacControlCommandError(executable, outcome.exitStatus, MacControlErrorCode::commandFailed, error.empty() ? output : error);
}

} // namespace zephrin
