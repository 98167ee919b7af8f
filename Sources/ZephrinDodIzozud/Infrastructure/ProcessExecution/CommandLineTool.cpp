/*
 * Runs a tool through runChildProcess and turns the outcome into a result or an exception. A
 * time-out records commandTimedOut and throws. Exit status 0 returns the decoded, trimmed standard
 * output. Any other status records commandFailed with a redacted, shortened message and throws.
 * The helpers only shape text for the events and errors.
 */
#include "ZephrinDodIzozud/Infrastructure/ProcessExecution/CommandLineTool.hpp"

#include <cstdio>
#include <filesystem>

#include "ZephrinBridgeShared/Support/ChildProcess.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Infrastructure/InfrastructureError.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureRedaction.hpp"

namespace zephrin::CommandLineTool {
namespace {

// Cap in user-perceived characters on the message that goes into commandFailed events and errors.
// Longer text is cut and ends in "...".
constexpr std::size_t messageCharacterLimit = 600;

// The bytes as trimmed text; empty when they are not UTF-8.
std::string decodedTrimmed(const std::string& bytes) {
    return isValidUTF8(bytes) ? trimmingWhitespaceAndNewlines(bytes) : std::string();
}

// The first limit user-perceived characters followed by "...", or the text itself when it is not longer.
std::string cutToCharacterLimit(const std::string& text, std::size_t limit) {
    // The byte size is checked first because a character takes at least one byte, so text of at
    // most limit bytes can never exceed limit characters. For example, 500 bytes skips
    // characterCount entirely.
    if (text.size() <= limit || characterCount(text) <= limit) return text;
    return characterPrefix(text, limit) + "...";
}

// The last component of the tool's path, as events name it.
std::string toolName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Seconds with two decimal places (3 gives "3.00").
std::string formattedSeconds(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
    return buffer;
}

} // namespace

std::string run(const std::string& path, const std::vector<std::string>& arguments,
                std::optional<double> timeoutSeconds, const InfrastructureSupport& support,
                const std::vector<std::string>& environmentOverrides) {
    const ChildProcessOutcome outcome = runChildProcess(path, arguments, timeoutSeconds, environmentOverrides);
    if (outcome.timedOut) {
        support.record(InfrastructureEventName::commandTimedOut, InfrastructureEventCategory::command,
                       InfrastructureEventSeverity::error,
                       {{"command", toolName(path)}, {"timeoutSeconds", formattedSeconds(*timeoutSeconds)}});
        throw InfrastructureError::commandTimedOut(path);
    }
    const std::string outputText = decodedTrimmed(outcome.standardOutput);
    // Standard output is decoded before the status check because it also serves as the failure
    // message.
    if (outcome.exitStatus == 0) return outputText;
    const std::string errorText = decodedTrimmed(outcome.standardError);
    // Standard error is preferred. It falls back to the output when it is empty or not UTF-8.
    // Redaction runs before the cut, so the 600-character limit counts redacted text.
    const std::string message =
        cutToCharacterLimit(InfrastructureRedaction::redacted(errorText.empty() ? outputText : errorText), messageCharacterLimit);
    support.record(InfrastructureEventName::commandFailed, InfrastructureEventCategory::command, InfrastructureEventSeverity::error,
                   {{"command", toolName(path)}, {"exitStatus", std::to_string(outcome.exitStatus)}, {"message", message}});
    throw InfrastructureError::commandFailed(path, outcome.exitStatus, message);
}

} // namespace zephrin::CommandLineTool
