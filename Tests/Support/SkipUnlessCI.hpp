// Skipping a test whose prerequisite is missing on this machine (a daemon that cannot start, a device
// file, root): a developer's run skips it with the reason, a CI run (CI set, and neither "false" nor
// "0") fails it with the same reason, so that a check that did not run never passes there. Reads the
// environment only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace zephrin::testing {

inline bool runsInCI() {
    const char* value = std::getenv("CI");
    if (value == nullptr) return false;
    const std::string_view ci(value);
    return !ci.empty() && ci != "false" && ci != "0";
}

} // namespace zephrin::testing

// Returns from the test (or fixture step) like GTEST_SKIP; reason is anything that streams.
#define ZEPHRIN_SKIP_UNLESS_CI(reason)                                                   \
    do {                                                                                 \
        if (::zephrin::testing::runsInCI()) GTEST_FAIL() << "cannot run in CI: " << reason; \
        GTEST_SKIP() << reason;                                                          \
    } while (false)
