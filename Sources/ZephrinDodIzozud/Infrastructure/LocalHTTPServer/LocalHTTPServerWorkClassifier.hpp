// Which worker pool runs the provider for a request: light (health, status, pairing, local control)
// or heavy (rendering, ticket resolution, submissions, capability reads). A plain value; its function
// is called from event-loop threads and must be safe to call from several at once.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

#include <functional>

namespace zephrin {

enum class LocalHTTPServerWorkClass { light, heavy };

struct LocalHTTPServerWorkClassifier {
    std::function<LocalHTTPServerWorkClass(const HTTPRequest&)> classify;

    // Sends every request to the light pool.
    static LocalHTTPServerWorkClassifier allLight() {
        return {[](const HTTPRequest&) { return LocalHTTPServerWorkClass::light; }};
    }
};

} // namespace zephrin
