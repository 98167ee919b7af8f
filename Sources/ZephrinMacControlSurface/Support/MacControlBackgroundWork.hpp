// Runs blocking work (systemctl, the uninstall script) on Qt's global thread pool and hands its result
// back to the thread that asked for it, through that thread's event loop, so a GUI never waits on a
// child process. The work must not touch objects that belong to the calling thread.
#pragma once

#include <exception>
#include <functional>

namespace zephrin {

// Runs work on a pool thread, then done on the calling thread with the exception that work threw
// (null when it returned normally). Requires: the calling thread runs a Qt event loop.
void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done);

} // namespace zephrin
