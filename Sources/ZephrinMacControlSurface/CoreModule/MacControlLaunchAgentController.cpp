/*
 * Drives the service's systemd user unit through the injected command runner. restart and stop run
 * systemctl and record audit events around it: accepted first, then succeeded, failed or rejected.
 * isRunning and userManagerRuns turn any runner failure into false and record nothing. A failed or
 * rejected event carries a reason code, taken from the command error or else the generic command
 * failure. The other events carry none, and every event takes its time from the injected clock.
 */
#include "ZephrinMacControlSurface/CoreModule/MacControlLaunchAgentController.hpp"

#include <system_error>
#include <utility>

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlCommandError.hpp"

namespace zephrin {
namespace {

constexpr std::string_view restartEvent = "mac_control_launch_agent.restart";
constexpr std::string_view stopEvent = "mac_control_launch_agent.stop";

// The reason code of a failed action: the command error's own, else the generic command failure.
std::string failureReason(const std::exception_ptr& error) {
    try {
        // Both callers pass std::current_exception from inside a catch block, so the pointer here
        // is never null.
        std::rethrow_exception(error);
    } catch (const MacControlCommandError& command) {
        return std::string(rawValue(command.reasonCode()));
    } catch (...) {
        return std::string(rawValue(MacControlErrorCode::commandFailed));
    }
}

// A unit that is not loaded has nothing to stop.
bool isAlreadyStopped(const MacControlCommandError& error) {
    // Either systemctl's status 5 or a message containing "not loaded" in any letter case counts;
    // "Unit Not Loaded" lowercases and matches.
    if (error.terminationStatus() == MacControlLaunchAgentController::unitNotLoadedStatus) return true;
    return lowercased(error.safeMessage()).find("not loaded") != std::string::npos;
}

} // namespace

MacControlLaunchAgentController::MacControlLaunchAgentController(std::shared_ptr<const MacControlCommandRunning> commandRunner,
                                                                 std::shared_ptr<MacControlEventRecording> eventRecorder,
                                                                 std::string systemctl, WallClock now)
    : commandRunner_(std::move(commandRunner)), eventRecorder_(std::move(eventRecorder)), systemctl_(std::move(systemctl)),
      now_(std::move(now)) {}

void MacControlLaunchAgentController::restart(const std::string& label, const std::filesystem::path& unitPath,
                                              const std::string& missingConfigMessage) const {
    // Accepted is audited before the file check, so a missing unit file yields an accepted event
    // followed by a rejected one.
    audit(restartEvent, MacControlAuditOutcome::accepted, std::nullopt);
    std::error_code error;
    // The error_code overload does not throw; when the check itself fails it returns false, which
    // is handled like a missing file.
    if (!std::filesystem::exists(unitPath, error)) {
        audit(restartEvent, MacControlAuditOutcome::rejected,
              std::string(rawValue(MacControlErrorCode::launchAgentMissingConfiguration)));
        // Thrown with termination status 1 and without running systemctl.
        throw MacControlCommandError(systemctl_, 1, MacControlErrorCode::launchAgentMissingConfiguration, missingConfigMessage);
    }
    try {
        commandRunner_->run(systemctl_, {"--user", "restart", label + ".service"}, commandTimeoutSeconds);
    } catch (...) {
        audit(restartEvent, MacControlAuditOutcome::failed, failureReason(std::current_exception()));
        // The runner's exception is rethrown unchanged once the failed audit is written.
        throw;
    }
    audit(restartEvent, MacControlAuditOutcome::succeeded, std::nullopt);
}

void MacControlLaunchAgentController::stop(const std::filesystem::path& unitPath, bool ignoreAlreadyStopped) const {
    audit(stopEvent, MacControlAuditOutcome::accepted, std::nullopt);
    try {
        // Only the file name is passed: a unitPath ending in "bridge.service" stops
        // "bridge.service", whatever its directory.
        commandRunner_->run(systemctl_, {"--user", "stop", unitPath.filename().string()}, commandTimeoutSeconds);
    } catch (const MacControlCommandError& error) {
        // With ignoreAlreadyStopped and a unit that is not loaded, the error is swallowed and
        // control falls through to the succeeded audit.
        if (!ignoreAlreadyStopped || !isAlreadyStopped(error)) {
            audit(stopEvent, MacControlAuditOutcome::failed, std::string(rawValue(error.reasonCode())));
            throw;
        }
    } catch (...) {
        audit(stopEvent, MacControlAuditOutcome::failed, failureReason(std::current_exception()));
        throw;
    }
    audit(stopEvent, MacControlAuditOutcome::succeeded, std::nullopt);
}

bool MacControlLaunchAgentController::isRunning(const std::string& label) const {
    try {
        // Returns true whenever the runner returns normally; any exception, a time-out included,
        // gives false.
        commandRunner_->run(systemctl_, {"--user", "is-active", "--quiet", label + ".service"}, runningTestTimeoutSeconds);
        return true;
    } catch (...) {
        return false;
    }
}

bool MacControlLaunchAgentController::userManagerRuns() const {
    try {
        commandRunner_->run(systemctl_, {"--user", "show-environment"}, managerTestTimeoutSeconds);
        return true;
    } catch (...) {
        return false;
    }
}

void MacControlLaunchAgentController::audit(std::string_view name, MacControlAuditOutcome outcome,
                                            std::optional<std::string> reasonCode) const {
    // The outcome is stored as its raw string value, and the time is read from the injected clock
    // on each call.
    eventRecorder_->recordAudit(MacControlAuditEvent{std::string(name), std::string(rawValue(outcome)), std::move(reasonCode), now_()});
}

} // namespace zephrin
