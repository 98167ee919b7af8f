/*
 * Builds the production environment from the resolved service folders, a per-call user temporary
 * folder, the system wall clock and direct standard output.
 */
#include "ZephrinDodIzozud/Bootstrap/BridgeServiceEnvironment.hpp"

#include "ZephrinBridgeShared/Support/StandardStreams.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"

namespace zephrin {

BridgeServiceEnvironment BridgeServiceEnvironment::production() {
    return {ServiceDirectories::resolve(), [] { return userTemporaryDirectory(); }, systemWallClock(), writeStandardOutputLine};
}

} // namespace zephrin
