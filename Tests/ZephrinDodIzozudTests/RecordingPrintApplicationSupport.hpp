// A PrintApplicationSupport for tests that keeps every event it is handed, in order, with a clock the
// test sets. Safe to record from any thread.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zephrin::testing {

// Each event goes into its own vector, and its output name goes into order_, both under one mutex.
// Diagnostics are kept separately in a ring of 1000.
class RecordingPrintApplicationSupport {
public:
    // The clock lambda reads this field at every call, so a test can move time between steps.
    std::chrono::system_clock::time_point time = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

    // The lambdas capture this, so any component holding the returned support must not outlive the
    // recorder.
    PrintApplicationSupport support() {
        return PrintApplicationSupport{{[this](const PrintApplicationLogEvent& event) { add(logs_, event, "log"); }},
                                       {[this](const PrintApplicationMetricsEvent& event) { add(metrics_, event, "metric"); }},
                                       {[this](const PrintApplicationAuditEvent& event) { add(audits_, event, "audit"); }},
                                       diagnostics,
                                       [this] { return time; },
                                       {}};
    }

    std::vector<PrintApplicationLogEvent> logs() const { return copy(logs_); }
    std::vector<PrintApplicationMetricsEvent> metrics() const { return copy(metrics_); }
    std::vector<PrintApplicationAuditEvent> audits() const { return copy(audits_); }
    std::vector<PrintApplicationDiagnosticEvent> diagnosticEvents() const { return diagnostics->events(); }
    // "log", "metric" and "audit", in the order the outputs were called.
    std::vector<std::string> outputOrder() const { return copy(order_); }

    // The names of the log events, in order.
    std::vector<std::string> logNames() const {
        std::vector<std::string> names;
        for (const auto& event : logs()) names.push_back(event.name);
        return names;
    }

    std::shared_ptr<PrintApplicationDiagnostics> diagnostics = std::make_shared<PrintApplicationDiagnostics>(1000);

private:
    // Appends the event and its output name under the same lock, so order_ stays aligned with the
    // event vectors even when threads record at the same time.
    template <class Event>
    void add(std::vector<Event>& into, const Event& event, const char* output) {
        MutexLock lock(mutex_);
        into.push_back(event);
        order_.push_back(output);
    }
    // Copies while the lock is held, so readers get a consistent snapshot.
    template <class Value>
    std::vector<Value> copy(const std::vector<Value>& values) const {
        MutexLock lock(mutex_);
        return values;
    }

    mutable Mutex mutex_;
    std::vector<PrintApplicationLogEvent> logs_;
    std::vector<PrintApplicationMetricsEvent> metrics_;
    std::vector<PrintApplicationAuditEvent> audits_;
    std::vector<std::string> order_;
};

} // namespace zephrin::testing
