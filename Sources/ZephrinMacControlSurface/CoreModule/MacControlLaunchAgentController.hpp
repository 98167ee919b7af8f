// Starts, restarts and stops the bridge service, and tells whether it runs, through its systemd user
// unit ("systemctl --user"), recording an audit trail of every restart and stop. A plain value that
// shares its runner and recorder; its operations block the calling thread for as long as systemctl
// takes (bounded by the time-outs below) and may run on any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandRunning.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEvents.hpp"

namespace zephrin {

class MacControlLaunchAgentController {
public:
    static constexpr double commandTimeoutSeconds = 20;
    static constexpr double runningTestTimeoutSeconds = 3;
    static constexpr double managerTestTimeoutSeconds = 10;
    // systemctl's exit status for a unit that is not loaded.
    static constexpr int unitNotLoadedStatus = 5;

    MacControlLaunchAgentController(std::shared_ptr<const MacControlCommandRunning> commandRunner,
                                    std::shared_ptr<MacControlEventRecording> eventRecorder,
                                    std::string systemctl = "systemctl", WallClock now = systemWallClock());

    // Restarts (or starts) the unit "<label>.service". Throws MacControlCommandError with
    // launchAgentMissingConfiguration and missingConfigMessage, running nothing, when no unit file
    // exists at unitPath; otherwise the runner's error when systemctl fails.
    void restart(const std::string& label, const std::filesystem::path& unitPath, const std::string& missingConfigMessage) const;

    // Stops the unit named by unitPath's file name; it is not disabled, so it starts again at the
    // next login. With ignoreAlreadyStopped a unit that is not loaded counts as stopped. Throws the
    // runner's error otherwise.
    void stop(const std::filesystem::path& unitPath, bool ignoreAlreadyStopped) const;

    // True when the unit "<label>.service" is active; false when it is not, or systemctl fails or
    // takes longer than three seconds. Never throws.
    bool isRunning(const std::string& label) const;

    // True when the user's systemd instance answers ("systemctl --user show-environment", the test the
    // install script makes before it starts the units); false when it does not, fails or takes longer
    // than ten seconds. Never throws.
    bool userManagerRuns() const;

    const std::string& systemctl() const { return systemctl_; }

private:
    void audit(std::string_view name, MacControlAuditOutcome outcome, std::optional<std::string> reasonCode) const;

    std::shared_ptr<const MacControlCommandRunning> commandRunner_;
    std::shared_ptr<MacControlEventRecording> eventRecorder_;
    std::string systemctl_;
    WallClock now_;
};

} // namespace zephrin
