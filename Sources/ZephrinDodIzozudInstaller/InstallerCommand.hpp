// Runs one of the installer's scripts to its end: no time-out (an installation takes as long as it
// takes), both output pipes drained while it runs, and the child always reaped. Blocks the calling
// thread: call it off the GUI thread. Stateless.
#pragma once

#include <string>
#include <vector>

namespace zephrin::InstallerCommand {

// The script's standard output, trimmed (empty when it is not UTF-8). Throws InstallerError in the
// command domain with the exit status and the trimmed standard error (else standard output) when the
// status is not 0, std::system_error when the script cannot be started.
std::string run(const std::string& path, const std::vector<std::string>& arguments);

} // namespace zephrin::InstallerCommand
