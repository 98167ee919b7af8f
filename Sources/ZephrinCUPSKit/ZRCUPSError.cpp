/*
 * Turns error codes into their reason texts and builds ZRCUPSError values whose info map carries
 * the code's "reason_code" next to any keys the caller passes.
 */
#include "ZephrinCUPSKit/ZRCUPSError.hpp"

#include <array>

namespace zephrin {

std::string_view ZRCUPSReasonCode(ZRCUPSErrorCode code) {
    static constexpr std::array<std::string_view, 14> reasons = {
        "invalid-queue", "invalid-job-id", "invalid-copies", "unsafe-option", "cups-connection-failed",
        "cups-request-failed", "cups-invalid-response", "invalid-file", "physical-print-not-allowed", "unsafe-job",
        "queue-modification-not-allowed", "invalid-device-uri", "invalid-ppd", "rate-limited"};
    // Codes start at 1, so code n reads reasons[n-1]; rateLimited (14) gives index 13,
    // "rate-limited". A value of 0 wraps to a huge unsigned index and, like any value above 14,
    // gives "unknown".
    const auto index = static_cast<std::size_t>(code) - 1;
    return index < reasons.size() ? reasons[index] : std::string_view("unknown");
}

ZRCUPSError::ZRCUPSError(ZRCUPSErrorCode code, const std::string& description, nlohmann::json extraInfo)
    : std::runtime_error(description), code_(code), userInfo_(nlohmann::json::object()) {
    // A non-object extraInfo, including the default null, is dropped and leaves the empty object.
    if (extraInfo.is_object()) userInfo_ = std::move(extraInfo);
    // This is set after the caller's keys are taken, so any "reason_code" the caller passed is
    // overwritten.
    userInfo_["reason_code"] = std::string(ZRCUPSReasonCode(code));
}

ZRCUPSError ZRCUPSSafetyError(ZRCUPSErrorCode code, const std::string& description, nlohmann::json extraInfo) {
    return ZRCUPSError(code, description, std::move(extraInfo));
}

ZRCUPSError ZRCUPSFileError(const std::string& description, nlohmann::json extraInfo) {
    return ZRCUPSError(ZRCUPSErrorCode::invalidFile, description, std::move(extraInfo));
}

} // namespace zephrin
