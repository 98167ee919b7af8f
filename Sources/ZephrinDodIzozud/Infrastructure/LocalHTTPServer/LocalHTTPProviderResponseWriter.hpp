// Runs the response provider for one connection's result on the light or heavy pool, guards it with
// the provider time-out and brings the response back to the connection's event loop. A plain value
// held by each connection; write() is called on the connection's event loop.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestResult.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerResponseState.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkClassifier.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkScheduler.hpp"

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zephrin {

// The connection as work off the loop sees it: its event loop, and whether it still exists.
struct LocalHTTPConnectionContext {
    asio::any_io_executor executor;
    std::weak_ptr<const void> connection;
};

// Milliseconds as nanoseconds, saturating at the largest value instead of overflowing; negative
// values count as 0.
std::chrono::nanoseconds saturatingNanoseconds(std::int64_t milliseconds);

class LocalHTTPProviderResponseWriter {
public:
    using Completion = std::function<void(HTTPResponse)>;

    LocalHTTPProviderResponseWriter(LocalHTTPResponseProvider responseProvider,
                                    std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler,
                                    LocalHTTPServerWorkClassifier workClassifier, std::int64_t requestTimeoutMilliseconds,
                                    InfrastructureSupport support);

    // Hands result to the provider on its pool and returns at once. onResponse runs on the
    // connection's loop with the provider's response, or with the time-out response when the provider
    // is slower than the time-out; whichever comes second is for the connection to drop.
    // Requires: called on the connection's event loop.
    void write(LocalHTTPRequestResult result, std::shared_ptr<LocalHTTPServerResponseState> responseState,
               const LocalHTTPConnectionContext& context, Completion onResponse) const;

private:
    void writeTimeoutResponse(std::shared_ptr<LocalHTTPServerResponseState> responseState,
                              const LocalHTTPConnectionContext& context, Completion onResponse) const;

    LocalHTTPResponseProvider responseProvider_;
    std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler_;
    LocalHTTPServerWorkClassifier workClassifier_;
    std::int64_t requestTimeoutMilliseconds_;
    InfrastructureSupport support_;
};

} // namespace zephrin
