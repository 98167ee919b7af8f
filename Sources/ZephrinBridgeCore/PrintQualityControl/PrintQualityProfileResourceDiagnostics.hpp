// The record of the last eight quality-profile load failures, oldest first: the one piece of mutable
// process-wide state of the print domain. Every operation takes the record's own lock briefly; safe
// from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zephrin::PrintQualityProfileResourceDiagnostics {

inline constexpr std::size_t capacity = 8;

// Appends a failure text, dropping the oldest texts beyond the capacity.
void record(std::string failure);

// A copy of the recorded texts, oldest first.
std::vector<std::string> recentFailures();

// Forgets every recorded text.
void removeAllFailures();

} // namespace zephrin::PrintQualityProfileResourceDiagnostics
