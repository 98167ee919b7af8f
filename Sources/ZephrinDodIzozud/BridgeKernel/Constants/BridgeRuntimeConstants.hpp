// The bridge service's process-wide copies of its runtime defaults. Each is computed once, on first
// use, from BridgeRuntimeDefaults::shared() and never changes; safe to read from any thread.
#pragma once

#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"

#include <cstdint>
#include <string>

namespace zephrin::BridgeRuntimeConstants {

// A copy of the shared runtime defaults; a missing or broken resource file ends the program.
const BridgeRuntimeDefaults& bridgeRuntimeDefaults();
const std::string& bridgeVersion();
const std::string& bridgeHealthPath();
std::int64_t maxRequestBodyBytes();
std::int64_t localHTTPServerRequestTimeoutMilliseconds();
std::int64_t maxCopiesPerJob();

} // namespace zephrin::BridgeRuntimeConstants
