/*
 * Checks how ServiceDirectories picks its data and log folders from an injected environment
 * lookup: XDG_DATA_HOME and XDG_STATE_HOME when they are absolute, otherwise HOME's .local/share
 * and .local/state, with the ZephrinDodIzozud folder appended in each case.
 */
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"

#include <gtest/gtest.h>

#include <map>

namespace zephrin {
namespace {

// Builds an EnvironmentLookup over a fixed map that answers nullopt for any unset name, so the
// tests never read the process environment.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ServiceDirectoriesTest, FollowsTheXDGVariablesAndFallsBackToTheHomeFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string data;
        std::string log;
    };
    const Case cases[] = {
        {{{"HOME", "/home/ana"}}, "/home/ana/.local/share/ZephrinDodIzozud", "/home/ana/.local/state/ZephrinDodIzozud"},
        {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}, {"XDG_STATE_HOME", "/state"}},
         "/data/ZephrinDodIzozud",
         "/state/ZephrinDodIzozud"},
        // Empty and relative values do not count.
        {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "relative/state"}},
         "/home/ana/.local/share/ZephrinDodIzozud",
         "/home/ana/.local/state/ZephrinDodIzozud"},
        {{{"XDG_DATA_HOME", "/data"}, {"XDG_STATE_HOME", "/state"}}, "/data/ZephrinDodIzozud", "/state/ZephrinDodIzozud"},
    };
    // The last case has no HOME at all and still resolves, because both XDG variables are usable.
    for (const Case& c : cases) {
        const ServiceDirectories directories = ServiceDirectories::resolve(environmentOf(c.environment));
        EXPECT_EQ(directories.dataDirectory, c.data);
        EXPECT_EQ(directories.logDirectory, c.log);
    }
}

// A relative HOME is ignored; the folder then depends on the account running the test, so only its
// shape is checked.
TEST(ServiceDirectoriesTest, WithoutAUsableHomeVariableUsesThePasswordDatabase) {
    const ServiceDirectories directories = ServiceDirectories::resolve(environmentOf({{"HOME", "not/absolute"}}));
    EXPECT_TRUE(directories.dataDirectory.is_absolute());
    EXPECT_EQ(directories.dataDirectory.filename(), "ZephrinDodIzozud");
    EXPECT_EQ(directories.dataDirectory.parent_path().filename(), "share");
}

} // namespace
} // namespace zephrin
