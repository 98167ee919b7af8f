// The time limits of one physical-printer evidence scan, in seconds. A plain value; safe to copy
// across threads.
#pragma once

namespace zephrin {

struct PhysicalPrinterEvidenceScanBudget {
    double lpinfoTimeout = 3.0;                  // longest run of lpinfo
    double lpinfoMinimumRefreshInterval = 10.0;  // age below which the cached lpinfo result is reused
    double bonjourTimeout = 1.8;                 // Bonjour browsing time, as reported in the scan event
    double socketProbeTimeout = 0.8;             // longest wait for one TCP connection probe
};

} // namespace zephrin
