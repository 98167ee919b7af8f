#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"

#include <deque>
#include <mutex>

namespace zephrin::PrintQualityProfileResourceDiagnostics {
namespace {

struct Record {
    std::mutex lock;
    std::deque<std::string> failures;
};

// The process's one record, created on first use.
Record& sharedRecord() {
    static Record record;
    return record;
}

} // namespace

void record(std::string failure) {
    Record& shared = sharedRecord();
    const std::lock_guard guard(shared.lock);
    shared.failures.push_back(std::move(failure));
    while (shared.failures.size() > capacity) shared.failures.pop_front();
}

std::vector<std::string> recentFailures() {
    Record& shared = sharedRecord();
    const std::lock_guard guard(shared.lock);
    return {shared.failures.begin(), shared.failures.end()};
}

void removeAllFailures() {
    Record& shared = sharedRecord();
    const std::lock_guard guard(shared.lock);
    shared.failures.clear();
}

} // namespace zephrin::PrintQualityProfileResourceDiagnostics
