// Runs one system tool of the print system (lpstat, lpinfo) to completion and returns its standard
// output. Stateless: every run owns its child process and pipes, so runs may go on at once on
// different threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

namespace zephrin::CommandLineTool {

// The most bytes kept of each output stream; the tool may write more, the rest is read and dropped
// so the tool never stalls on a full pipe.
using zephrin::maximumCapturedBytes;

// Runs the tool at path with arguments (no shell), its standard output and standard error each on a
// pipe drained while it runs, and returns the standard output trimmed of white space and line
// breaks (empty when it is not valid UTF-8). Blocks the calling thread. Throws std::system_error
// when the tool cannot be started, InfrastructureError::commandTimedOut when it outlives the
// time-out (it is then terminated, killed one second later if it is still there, and reaped), and
// InfrastructureError::commandFailed when it ends with a status other than 0; the last two also
// record an event through support. environmentOverrides are set for the tool as runChildProcess does.
// Requires: timeoutSeconds, when given, is finite and not negative.
std::string run(const std::string& path, const std::vector<std::string>& arguments,
                std::optional<double> timeoutSeconds, const InfrastructureSupport& support,
                const std::vector<std::string>& environmentOverrides = {});

} // namespace zephrin::CommandLineTool
