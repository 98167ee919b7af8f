// What a repeated image-bundle submission does when the bridge already holds a job for the same
// queue and submission identifier: answer with that job, refuse, or submit anew. Plain values and
// a pure function; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zephrin {

// What is known of the earlier submission.
struct BridgeTrackedSubmissionEvidence {
    std::string jobID;
    std::optional<std::string> payloadFingerprint;
    std::optional<std::string> resolvedTicketHash;

    friend bool operator==(const BridgeTrackedSubmissionEvidence&, const BridgeTrackedSubmissionEvidence&) = default;
};

struct BridgeSubmissionIdempotencyDecision {
    // The submission repeats the earlier one: answer with the earlier job, submit nothing.
    struct ReuseExisting {
        std::string jobID;
        friend bool operator==(const ReuseExisting&, const ReuseExisting&) = default;
    };
    // The identifier was used before for other content or another ticket: refuse with this message.
    struct RejectMismatch {
        std::string message;
        friend bool operator==(const RejectMismatch&, const RejectMismatch&) = default;
    };
    // Nothing was submitted under this identifier: accept the submission as a new job.
    struct SubmitNew {
        friend bool operator==(const SubmitNew&, const SubmitNew&) = default;
    };

    std::variant<ReuseExisting, RejectMismatch, SubmitNew> value;

    friend bool operator==(const BridgeSubmissionIdempotencyDecision&, const BridgeSubmissionIdempotencyDecision&) = default;
};

namespace BridgeSubmissionIdempotencyPolicy {

inline constexpr std::string_view mismatchMessage = "同一提交编号对应的打印内容或参数不一致，请重新点击打印。";

// Decides from the earlier submission's evidence (none when there is none): reuse when both its
// payload fingerprint and resolved ticket hash are present and equal the new ones, else refuse.
BridgeSubmissionIdempotencyDecision evaluate(const std::optional<BridgeTrackedSubmissionEvidence>& existing,
                                             std::string_view payloadFingerprint, std::string_view resolvedTicketHash);

} // namespace BridgeSubmissionIdempotencyPolicy
} // namespace zephrin
