// Tells whether a raw-socket printer answers: one TCP connection attempt, bounded in time. Stateless;
// safe from any thread.
#pragma once

#include "ZephrinBridgeCore/Printer/BridgeSocketEndpoint.hpp"

namespace zephrin::SocketPrinterProbe {

// True when a TCP connection to the endpoint's host and port was established within timeout
// seconds (name resolution included); the connection is closed at once. False on any failure.
bool canConnect(const BridgeSocketEndpoint& endpoint, double timeout);

} // namespace zephrin::SocketPrinterProbe
