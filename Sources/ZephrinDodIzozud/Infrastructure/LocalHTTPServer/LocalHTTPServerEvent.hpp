// The events of the HTTP server (bound, request rejected, client locked out, provider too slow) and
// the recorder they are handed to. The server records them from its event-loop threads, so a
// recorder must be safe to call from several threads at once.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace zephrin {

enum class LocalHTTPServerEventName { httpBound, httpRequestRejected, httpRateLimited, httpProviderTimedOut };

enum class LocalHTTPServerEventSeverity { info, warning, error };

struct LocalHTTPServerEvent {
    LocalHTTPServerEventName name;
    LocalHTTPServerEventSeverity severity;
    std::map<std::string, std::string> fields;
};

using LocalHTTPServerEventRecorder = std::function<void(const LocalHTTPServerEvent&)>;

// The recorder that discards every event.
inline LocalHTTPServerEventRecorder noopLocalHTTPServerEventRecorder() {
    return [](const LocalHTTPServerEvent&) {};
}

} // namespace zephrin
