/*
 * Runs a script synchronously through runChildProcess with no time limit and returns its trimmed
 * standard output. A non-zero exit status becomes an InstallerError carrying the script's own
 * explanation.
 */
#include "ZephrinDodIzozudInstaller/InstallerCommand.hpp"

#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozudInstaller/InstallerError.hpp"

namespace zephrin::InstallerCommand {

std::string run(const std::string& path, const std::vector<std::string>& arguments) {
    const ChildProcessOutcome outcome = runChildProcess(path, arguments, std::nullopt);
    const std::string output = trimmedUTF8OrEmpty(outcome.standardOutput);
    // Only status 0 counts as success; output that is not UTF-8 comes back as an empty string.
    if (outcome.exitStatus == 0) return output;
    const std::string error = trimmedUTF8OrEmpty(outcome.standardError);
    // Standard error is preferred as the message, and standard output is used only when standard
    // error trims to nothing.
    throw InstallerError(InstallerError::commandDomain, outcome.exitStatus, error.empty() ? output : error);
}

} // namespace zephrin::InstallerCommand
