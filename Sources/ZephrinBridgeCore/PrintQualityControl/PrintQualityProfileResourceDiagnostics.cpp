/*
 * Keeps a bounded list of profile load failure texts, shared by the whole process and guarded by
 * one lock.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileResourceDiagnostics.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <deque>

namespace zephrin::PrintQualityProfileResourceDiagnostics {
namespace {

struct Record {
    Mutex lock;
    std::deque<std::string> failures ZEPHRIN_GUARDED_BY(lock);
};

// The process's one record, created on first use.
Record& sharedRecord() {
    // A function-local static, so its construction on first use is thread-safe and does not depend
    // on the order of other statics.
    static Record record;
    return record;
}

} // namespace

void record(std::string failure) {
    Record& shared = sharedRecord();
    MutexLock guard(shared.lock);
    // The append and the trim run under one lock, so readers never see more than capacity entries;
    // a ninth failure drops the oldest.
    shared.failures.push_back(std::move(failure));
    while (shared.failures.size() > capacity) shared.failures.pop_front();
}

std::vector<std::string> recentFailures() {
    Record& shared = sharedRecord();
    MutexLock guard(shared.lock);
    // Copies under the lock, so the caller gets a snapshot that later records do not change.
    return {shared.failures.begin(), shared.failures.end()};
}

void removeAllFailures() {
    Record& shared = sharedRecord();
    MutexLock guard(shared.lock);
    shared.failures.clear();
}

} // namespace zephrin::PrintQualityProfileResourceDiagnostics
