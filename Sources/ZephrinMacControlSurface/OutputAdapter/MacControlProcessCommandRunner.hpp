// The one command runner of the control library, over real child processes: both output pipes are
// read while the program runs, the program runs in a process group of its own, and after a time-out
// it and its helpers get SIGTERM, then SIGKILL after a short grace, and are always reaped. Stateless;
// safe from any thread.
#pragma once

#include "ZephrinMacControlSurface/Contracts/MacControlCommandRunning.hpp"

namespace zephrin {

class MacControlProcessCommandRunner final : public MacControlCommandRunning {
public:
    // The trimmed standard output (empty when it is not UTF-8). Throws MacControlCommandError with
    // status 124, commandTimedOut and "操作超时。" after a time-out; with the exit status,
    // commandFailed and the trimmed standard error (else standard output) for a non-zero status;
    // std::system_error when the program cannot be started. A name without "/" is looked up on PATH.
    std::string run(const std::string& executable, const std::vector<std::string>& arguments,
                    std::optional<double> timeoutSeconds) const override;
};

} // namespace zephrin
