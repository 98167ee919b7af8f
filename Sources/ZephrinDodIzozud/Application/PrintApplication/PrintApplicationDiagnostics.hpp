// The in-memory ring of the newest print application diagnostic events. Nothing is written to disk;
// the ring starts empty with each start of the service. Safe to share across threads: one lock guards
// the list, held only to append and trim.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationEvents.hpp"

#include <cstddef>
#include <deque>
#include <vector>

namespace zephrin {

class PrintApplicationDiagnostics {
public:
    // Requires: capacity > 0.
    explicit PrintApplicationDiagnostics(std::size_t capacity = 100);
    PrintApplicationDiagnostics(const PrintApplicationDiagnostics&) = delete;
    PrintApplicationDiagnostics& operator=(const PrintApplicationDiagnostics&) = delete;

    // Appends the event, dropping the oldest ones beyond the capacity.
    void record(PrintApplicationDiagnosticEvent event) ZEPHRIN_EXCLUDES(mutex_);

    // A copy of the events, oldest first.
    std::vector<PrintApplicationDiagnosticEvent> events() const ZEPHRIN_EXCLUDES(mutex_);

    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable Mutex mutex_;
    std::deque<PrintApplicationDiagnosticEvent> events_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
