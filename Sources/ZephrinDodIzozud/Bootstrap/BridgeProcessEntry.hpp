// The process entry of the bridge service: reads the configuration, checks the installed resources,
// resolves the queues once, loads the helper identifier, builds the service and starts it. A failure
// before the start is one "ZephrinDodIzozud failed: " line on standard error and status 1, a failure
// of the start one "Listener failed: " line and status 1; the process then ends at once, without
// waiting for lines still queued for standard output. Runs on the main thread.
#pragma once

namespace zephrin::BridgeProcessEntry {

// Runs the service until its listener closes; returns the process status (0). Every failure ends the
// process inside.
int run(int argc, char** argv, char** environment);

} // namespace zephrin::BridgeProcessEntry
