// A deadline for every step of a GoogleTest run (each test, each test suite's set-up and tear-down,
// the global environments): when a step outlives it, the watchdog writes to standard error which step
// hung and the backtrace of every thread of this process and of its child processes (gdb attaches to
// each), then aborts. A hang thus fails the run minutes after it began, with what each thread was
// waiting for in the log. The watchdog runs on a thread of its own; GoogleTest owns the listener.
#pragma once

namespace zephrin::testing {

// Appends the watchdog to GoogleTest's listeners. ZEPHRIN_TEST_DEADLINE_SECONDS sets the deadline in
// whole seconds (five minutes when unset or not a number); "0" leaves the watchdog out, for a test
// held in a debugger. Requires: GoogleTest is initialised and RUN_ALL_TESTS has not started.
void installTestWatchdog();

} // namespace zephrin::testing
