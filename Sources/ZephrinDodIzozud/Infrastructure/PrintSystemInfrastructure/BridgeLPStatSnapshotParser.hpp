// Reads the output of `lpstat -t`, printed in English or in Simplified Chinese, into one snapshot
// per queue that has a device line. A pure function: no state, never fails, skips what it does
// not recognise. Safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeCUPSQueueSnapshot.hpp"

namespace zephrin::BridgeLPStatSnapshotParser {

// The queues of the output, in localized standard order of their names; empty when no line names
// a device.
std::vector<BridgeCUPSQueueSnapshot> parse(std::string_view output);

} // namespace zephrin::BridgeLPStatSnapshotParser
