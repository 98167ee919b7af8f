// Tells whether a raw-socket printer answers: one TCP connection attempt, bounded in time. Stateless;
// safe from any thread.
#pragma once

#include "ZephrinBridgeCore/Printer/BridgeSocketEndpoint.hpp"

#include <vector>

namespace zephrin::SocketPrinterProbe {

// True when a TCP connection to the endpoint's host and port was established within timeout
// seconds (name resolution included); the connection is closed at once. False on any failure.
bool canConnect(const BridgeSocketEndpoint& endpoint, double timeout);

// canConnect for every endpoint, all at the same time and each with its own timeout, results in the
// endpoints' order: many silent printers cost one timeout. Endpoints with a numeric address are
// waited for together on the calling thread, without a thread each.
std::vector<bool> canConnectAll(const std::vector<BridgeSocketEndpoint>& endpoints, double timeout);

} // namespace zephrin::SocketPrinterProbe
