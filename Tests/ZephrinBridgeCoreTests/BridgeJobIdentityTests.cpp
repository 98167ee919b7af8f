#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephrin {
namespace {

TEST(BridgeJobIdentityTest, OneQueueAndSubmissionAlwaysNameOneJob) {
    EXPECT_EQ(BridgeJobIdentity::helperJobID("Office", "abc"), "helper-3c35bb0e80157c59");
    EXPECT_EQ(BridgeJobIdentity::helperJobID("Office2", "abc"), "helper-e7bdf4ce22891f71");
    // The "|" keeps queue and identifier apart: moving a character across it names another job.
    EXPECT_NE(BridgeJobIdentity::helperJobID("Office", "2abc"), BridgeJobIdentity::helperJobID("Office2", "abc"));
}

TEST(BridgeJobIdentityTest, TagsTheCUPSNameWithSixteenDigitsOfTheJob) {
    struct Case {
        std::string helperJobID;
        std::string jobName;
    };
    const std::vector<Case> cases = {
        // An image bundle's job: the digits of its identifier, however long the submission identifier.
        {"helper-3c35bb0e80157c59", "Holiday [ZR-3c35bb0e80157c59]"},
        // A print-task unit's job: the hash of its whole identifier.
        {"ptj_00000000-0000-4000-8000-000000000000", "Holiday [ZR-b362793d83623e32]"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.helperJobID);
        EXPECT_EQ(BridgeJobIdentity::taggedJobName("Holiday", entry.helperJobID), entry.jobName);
    }
}

} // namespace
} // namespace zephrin
