/*
 * Keeps the newest diagnostic events in a deque capped at capacity. Both methods hold one mutex
 * for the whole append-and-trim or copy.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationDiagnostics.hpp"

namespace zephrin {

PrintApplicationDiagnostics::PrintApplicationDiagnostics(std::size_t capacity) : capacity_(capacity) {}

void PrintApplicationDiagnostics::record(PrintApplicationDiagnosticEvent event) {
    MutexLock lock(mutex_);
    events_.push_back(std::move(event));
    while (events_.size() > capacity_) events_.pop_front();
}

std::vector<PrintApplicationDiagnosticEvent> PrintApplicationDiagnostics::events() const {
    MutexLock lock(mutex_);
    // The copy is made while locked, so the returned vector is unaffected by later records.
    return {events_.begin(), events_.end()};
}

} // namespace zephrin
