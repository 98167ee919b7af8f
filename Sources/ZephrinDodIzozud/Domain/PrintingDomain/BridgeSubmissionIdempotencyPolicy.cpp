#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeSubmissionIdempotencyPolicy.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

namespace zephrin::BridgeSubmissionIdempotencyPolicy {
namespace {

// True when the earlier value exists and is canonically equal to the new one.
bool equalsPresent(const std::optional<std::string>& earlier, std::string_view now) {
    return earlier && canonicallyEquals(*earlier, now);
}

} // namespace

BridgeSubmissionIdempotencyDecision evaluate(const std::optional<BridgeTrackedSubmissionEvidence>& existing,
                                             std::string_view payloadFingerprint, std::string_view resolvedTicketHash) {
    using Decision = BridgeSubmissionIdempotencyDecision;
    if (!existing) return {Decision::SubmitNew{}};
    // Evidence without either value can never prove a repeat, so it is refused rather than reused.
    if (equalsPresent(existing->payloadFingerprint, payloadFingerprint) &&
        equalsPresent(existing->resolvedTicketHash, resolvedTicketHash))
        return {Decision::ReuseExisting{existing->jobID}};
    return {Decision::RejectMismatch{std::string(mismatchMessage)}};
}

} // namespace zephrin::BridgeSubmissionIdempotencyPolicy
