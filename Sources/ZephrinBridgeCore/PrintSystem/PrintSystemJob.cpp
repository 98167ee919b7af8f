#include "ZephrinBridgeCore/PrintSystem/PrintSystemJob.hpp"

#include <algorithm>
#include <string_view>

namespace zephrin {

namespace {

// The job-state-reasons by which CUPS says the job itself or its document cannot be printed.
constexpr std::string_view refusalReasons[] = {
    "job-completed-with-errors", "document-format-error",  "document-unprintable-error", "document-access-error",
    "document-password-error",   "document-permission-error", "document-security-error", "unsupported-document-format",
    "unsupported-compression",   "compression-error",      "aborted-by-system",
};

} // namespace

bool PrintSystemJob::isRefused() const {
    if (state == aborted) return true;
    if (state != stopped) return false;
    return std::any_of(stateReasons.begin(), stateReasons.end(), [](const std::string& reason) {
        return std::find(std::begin(refusalReasons), std::end(refusalReasons), reason) != std::end(refusalReasons);
    });
}

} // namespace zephrin
