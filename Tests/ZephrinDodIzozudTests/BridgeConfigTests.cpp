/*
 * Checks how BridgeConfig::load builds its port, queue name and display name from the full
 * argument list, with the program path first, and from an environment map. The table pins the port
 * rules: an optional single sign, then decimal digits in 0 to 65535. It also pins that the first
 * occurrence of a flag wins, that a flag with no following argument is ignored, and that flag
 * values override the environment verbatim. A port that does not parse leaves the runtime
 * defaults' port in place.
 */
#include "ZephrinDodIzozud/BridgeKernel/Configuration/BridgeConfig.hpp"

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using Environment = std::map<std::string, std::string>;

// One table row: the arguments and environment to load, then the expected results; a missing queue
// or display name means the config must hold none at all, not an empty string.
struct ConfigCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program path
    Environment environment;
    std::optional<std::uint16_t> port;   // none: the runtime defaults' port
    std::optional<std::string> queueName;
    std::optional<std::string> displayName;
};

// Each flag is searched for on its own over the whole list, so one flag's value can also match as
// another flag. In "value looks like a flag", "--port" is the queue's value and is also found as
// the port flag, which then reads "7000". Matching is exact and case-sensitive, and "--port=8080"
// is not split at the equals sign.
TEST(BridgeConfigTest, LoadsArgumentsAndEnvironment) {
    const Environment queueEnvironment{{"ZEPHRIN_BRIDGE_QUEUE", "EnvQueue"}, {"ZEPHRIN_BRIDGE_DISPLAY_NAME", "Env Name"}};
    const std::vector<ConfigCase> cases = {
        {"nothing given", {}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"plain port", {"--port", "8080"}, {}, 8080, std::nullopt, std::nullopt},
        {"plus sign", {"--port", "+8080"}, {}, 8080, std::nullopt, std::nullopt},
        {"leading zeros", {"--port", "008080"}, {}, 8080, std::nullopt, std::nullopt},
        {"largest port", {"--port", "65535"}, {}, 65535, std::nullopt, std::nullopt},
        {"zero", {"--port", "0"}, {}, 0, std::nullopt, std::nullopt},
        {"minus zero", {"--port", "-0"}, {}, 0, std::nullopt, std::nullopt},
        {"past the range", {"--port", "65536"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"huge number", {"--port", "99999999999999999999"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"negative", {"--port", "-1"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"trailing letter", {"--port", "80a"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"empty value", {"--port", ""}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"space before digits", {"--port", " 80"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"lone plus", {"--port", "+"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"two signs", {"--port", "+-0"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"flag last", {"--port"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"equals form not recognised", {"--port=8080"}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"first occurrence wins", {"--port", "8080", "--port", "9090"}, {}, 8080, std::nullopt, std::nullopt},
        {"first occurrence last", {"--queue", "Q", "--port"}, {}, std::nullopt, "Q", std::nullopt},
        {"environment", {}, queueEnvironment, std::nullopt, "EnvQueue", "Env Name"},
        {"flags over environment", {"--queue", "Q", "--display-name", "D"}, queueEnvironment, std::nullopt, "Q", "D"},
        {"empty flag value over environment", {"--queue", ""}, queueEnvironment, std::nullopt, "", "Env Name"},
        {"flag last falls back", {"--queue"}, queueEnvironment, std::nullopt, "EnvQueue", "Env Name"},
        {"empty environment value", {}, {{"ZEPHRIN_BRIDGE_QUEUE", ""}}, std::nullopt, "", std::nullopt},
        {"display name alone", {"--display-name", "照片打印机"}, {}, std::nullopt, std::nullopt, "照片打印机"},
        {"values untrimmed", {"--queue", "  Q ", "--display-name", " D"}, {}, std::nullopt, "  Q ", " D"},
        {"value looks like a flag", {"--queue", "--port", "7000"}, {}, 7000, "--port", std::nullopt},
        {"flags are case-sensitive", {"--Port", "7000", "--QUEUE", "Q"}, {}, std::nullopt, std::nullopt, std::nullopt},
    };
    // Read once; every row that expects no port compares against this value.
    const std::uint16_t defaultPort = BridgeRuntimeDefaults::shared().defaultPort;
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // load receives a whole argv, so each row's arguments follow a program path that matches
        // no flag.
        std::vector<std::string> arguments{"/usr/bin/ZephrinDodIzozud"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The environment is passed as a plain map, so no process environment leaks into the
        // cases.
        const BridgeConfig config = BridgeConfig::load(arguments, c.environment);
        EXPECT_EQ(config.port, c.port.value_or(defaultPort));
        EXPECT_EQ(config.queueName, c.queueName);
        EXPECT_EQ(config.displayName, c.displayName);
    }
}

TEST(BridgeConfigTest, ProgramPathTakesPartInTheSearch) {
    // The program path is an argument like any other: a program named "--port" reads the next one.
    EXPECT_EQ(BridgeConfig::load({"--port", "6000"}, {}).port, 6000);
}

} // namespace
} // namespace zephrin
