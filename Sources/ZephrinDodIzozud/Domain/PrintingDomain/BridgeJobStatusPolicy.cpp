#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeJobStatusPolicy.hpp"

#include "ZephrinBridgeShared/Support/UnicodeText.hpp"

#include <algorithm>

namespace zephrin::BridgeJobStatusPolicy {
namespace {

// Done pages without CUPS progress: none without a job; else 0 or 1, and 1 only after more than the given polls.
std::optional<std::int64_t> completedPages(const TrackedBridgeJob* job, std::int64_t pollsBeforeOnePage) {
    if (job == nullptr) return std::nullopt;
    // Never all pages: written without estimatedPages - 1 so no stored value can overflow.
    const std::int64_t allButLast = job->estimatedPages > 1 ? job->estimatedPages - 1 : 0;
    const std::int64_t seenActive = job->activePollCount > pollsBeforeOnePage ? 1 : 0;
    return std::min(allButLast, seenActive);
}

} // namespace

bool isAlreadyCanceledMessage(std::string_view message) {
    const std::string text = lowercased(message);
    return text.find("already canceled") != std::string::npos || text.find("already cancelled") != std::string::npos ||
           text.find("已经取消") != std::string::npos;
}

std::optional<std::int64_t> completedPagesForPausedJob(const TrackedBridgeJob* job) { return completedPages(job, 0); }

std::optional<std::int64_t> completedPagesForPrintingJob(const TrackedBridgeJob* job) { return completedPages(job, 1); }

} // namespace zephrin::BridgeJobStatusPolicy
