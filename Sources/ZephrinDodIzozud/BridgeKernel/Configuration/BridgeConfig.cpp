/*
 * Reads the service configuration from an argument vector and an environment map. valueAfter finds
 * the argument that follows a flag. flagOrEnvironment falls back to the environment. parsePort
 * checks the port text before load falls back to the runtime defaults' port.
 */
#include "ZephrinDodIzozud/BridgeKernel/Configuration/BridgeConfig.hpp"

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"

#include <algorithm>

namespace zephrin {
namespace {

// The argument after the first one that equals flag; none when no argument equals it or the first
// match is the last argument.
std::optional<std::string> valueAfter(const std::vector<std::string>& arguments, std::string_view flag) {
    const auto match = std::find(arguments.begin(), arguments.end(), flag);
    // A flag that is the last argument has no value. The search stops at the first match, so a
    // repeated flag's later values are ignored.
    if (match == arguments.end() || std::next(match) == arguments.end()) return std::nullopt;
    return *std::next(match);
}

// The flag's value, else the environment variable's (even empty), else none.
std::optional<std::string> flagOrEnvironment(const std::vector<std::string>& arguments, std::string_view flag,
                                             const std::map<std::string, std::string>& environment, std::string_view variable) {
    if (auto value = valueAfter(arguments, flag)) return value;
    if (const auto found = environment.find(std::string(variable)); found != environment.end()) return found->second;
    return std::nullopt;
}

} // namespace

std::optional<std::uint16_t> BridgeConfig::parsePort(std::string_view text) {
    bool negative = false;
    // Only one leading sign is removed; "+80" gives 80 and "-0" gives 0, while "--5" fails.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // The check runs after each digit, so the value stays at most 655359 and cannot wrap;
        // "65536" fails at its last digit, while "000080" gives 80.
        if (value > 65535) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

BridgeConfig BridgeConfig::load(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    BridgeConfig config;
    // A missing --port becomes the empty text, which parsePort refuses, so the default port is
    // used.
    const std::optional<std::uint16_t> port = parsePort(valueAfter(arguments, portFlag).value_or(""));
    config.port = port ? *port : BridgeRuntimeDefaults::shared().defaultPort;
    config.queueName = flagOrEnvironment(arguments, queueFlag, environment, queueEnvironmentName);
    config.displayName = flagOrEnvironment(arguments, displayNameFlag, environment, displayNameEnvironmentName);
    return config;
}

} // namespace zephrin
