// Which pool runs a request of the bridge API: heavy for rendering, ticket resolution, submissions,
// capability reads and the interop routes that validate with CUPS or take a whole unit; immediate
// (on the event loop that read it) for GET health, which waits on nothing; light for everything
// else, so quick routes never wait behind slow work. Decided from the
// method and the path without its query, independent of route parsing. Pure; safe from any thread.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkClassifier.hpp"

namespace zephrin::BridgeAPILocalHTTPWorkClassifier {

LocalHTTPServerWorkClass classify(const HTTPRequest& request);

// The server's classifier over classify().
LocalHTTPServerWorkClassifier classifier();

} // namespace zephrin::BridgeAPILocalHTTPWorkClassifier
