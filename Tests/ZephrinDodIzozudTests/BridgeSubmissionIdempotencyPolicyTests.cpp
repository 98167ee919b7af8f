/*
 * Checks how the idempotency policy decides between submitting a new job, reusing an earlier one
 * or refusing. It looks at the earlier submission's evidence and at the new payload fingerprint
 * and ticket hash. Only an exact, case-sensitive match of both recorded values reuses the earlier
 * job identifier. Evidence that lacks either value is refused.
 */
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeSubmissionIdempotencyPolicy.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using Decision = BridgeSubmissionIdempotencyDecision;

TEST(BridgeSubmissionIdempotencyPolicyTest, ReusesOnlyAnExactRepeat) {
    const std::string mismatch = "同一提交编号对应的打印内容或参数不一致，请重新点击打印。";
    // The refusal text is a fixed public constant, so every mismatch row below expects this exact
    // string.
    EXPECT_EQ(BridgeSubmissionIdempotencyPolicy::mismatchMessage, mismatch);
    const BridgeTrackedSubmissionEvidence earlier{"helper-00000000000000aa", "fp-1", "sha256:t1"};
    struct Case {
        const char* name;
        std::optional<BridgeTrackedSubmissionEvidence> existing;
        const char* payload;
        const char* ticket;
        Decision expected;
    };
    const std::vector<Case> cases{
        {"nothing before", std::nullopt, "fp-1", "sha256:t1", {Decision::SubmitNew{}}},
        {"exact repeat", earlier, "fp-1", "sha256:t1", {Decision::ReuseExisting{"helper-00000000000000aa"}}},
        {"other ticket", earlier, "fp-1", "sha256:t2", {Decision::RejectMismatch{mismatch}}},
        {"other content", earlier, "fp-2", "sha256:t1", {Decision::RejectMismatch{mismatch}}},
        {"hash in other letter case", earlier, "fp-1", "SHA256:T1", {Decision::RejectMismatch{mismatch}}},
        {"earlier without payload fingerprint", BridgeTrackedSubmissionEvidence{"7", std::nullopt, "sha256:t1"}, "fp-1", "sha256:t1",
         {Decision::RejectMismatch{mismatch}}},
        {"earlier without ticket hash", BridgeTrackedSubmissionEvidence{"7", "fp-1", std::nullopt}, "fp-1", "sha256:t1",
         {Decision::RejectMismatch{mismatch}}},
    };
    // Decisions are compared with ==, so both the variant alternative and its payload must match;
    // the case name is streamed to identify a failing row.
    for (const Case& c : cases)
        EXPECT_TRUE(BridgeSubmissionIdempotencyPolicy::evaluate(c.existing, c.payload, c.ticket) == c.expected) << c.name;
}

} // namespace
} // namespace zephrin
