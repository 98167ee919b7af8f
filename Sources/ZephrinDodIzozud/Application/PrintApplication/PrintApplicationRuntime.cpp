/*
 * Builds the production runtime from the system wall clock and a maker of a fresh random
 * upper-case UUID string on each call.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRuntime.hpp"

#include "ZephrinBridgeShared/Support/UUID.hpp"

namespace zephrin {

PrintApplicationRuntime PrintApplicationRuntime::system() {
    return PrintApplicationRuntime{systemWallClock(), [] { return UUID::random().uppercaseString(); }};
}

} // namespace zephrin
