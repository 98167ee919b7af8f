// The service's configuration as the process entry loads it from its command line and environment:
// the HTTP port and an optionally pinned queue with its display name. A plain value, fixed after
// loading; safe to copy across threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

struct BridgeConfig {
    static constexpr std::string_view portFlag = "--port";
    static constexpr std::string_view queueFlag = "--queue";
    static constexpr std::string_view displayNameFlag = "--display-name";
    static constexpr std::string_view queueEnvironmentName = "ZEPHRIN_BRIDGE_QUEUE";
    static constexpr std::string_view displayNameEnvironmentName = "ZEPHRIN_BRIDGE_DISPLAY_NAME";

    std::uint16_t port = 0;
    std::optional<std::string> queueName;     // untrimmed; absent means the queues are discovered
    std::optional<std::string> displayName;   // untrimmed; absent means it is derived

    // The configuration of a whole argument vector (the program path first) and an environment.
    // Each flag counts only as a whole argument; its value is the argument after its first
    // occurrence, whatever that looks like. A port that is missing or not a decimal number from 0 to
    // 65535 (one sign allowed, "-" only before zero) is the runtime defaults' port, which is read
    // only then. The queue and display name come from their flag, else from their environment
    // variable (even when set to the empty text), else are absent. Never fails, except that missing
    // runtime defaults end the program when the default port is needed.
    static BridgeConfig load(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);

    // The port of text by the rule above; none when it does not parse.
    static std::optional<std::uint16_t> parsePort(std::string_view text);
};

} // namespace zephrin
