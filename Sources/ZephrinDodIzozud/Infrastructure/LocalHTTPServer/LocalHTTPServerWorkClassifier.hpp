// Where the provider runs for a request: the light pool (status, pairing, local control), the heavy
// pool (rendering, ticket resolution, submissions, capability reads), or at once on the connection's
// event loop (immediate), so that it is answered even while both pools are full and costs no hop to
// another thread. Only a provider that answers without waiting on anything (the health reply) may be
// classed immediate: one slow immediate request would hold up every connection of its loop. A plain
// value; its function is called from event-loop threads and must be safe to call from several at once.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

#include <functional>

namespace zephrin {

enum class LocalHTTPServerWorkClass { light, heavy, immediate };

struct LocalHTTPServerWorkClassifier {
    std::function<LocalHTTPServerWorkClass(const HTTPRequest&)> classify;

    // Sends every request to the light pool.
    static LocalHTTPServerWorkClassifier allLight() {
        return {[](const HTTPRequest&) { return LocalHTTPServerWorkClass::light; }};
    }
};

} // namespace zephrin
