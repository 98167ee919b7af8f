// Runs the response provider for one connection's result on the pool its class names and brings the
// response back to the connection's event loop; the provider time-out is the connection's to watch
// (it has one deadline for everything), and writeTimeoutResponse() answers it. A request classed
// immediate is answered on the event loop itself. Error results, time-out replies and the 503 of a
// full pool are made on the scheduler's reply thread, so they never wait behind a pool. A provider that
// throws on a request answers it as a failed request; one that throws on a failure too answers the
// fixed 500 of HTTPResponse::serializationFailure. A plain value held by each connection; its calls are
// made on the connection's event loop.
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

    // Where write() left the result.
    enum class Dispatch {
        pooled,    // with a pool: the provider time-out runs from now
        answered,  // answered on the spot: the response is on its way and holds the connection
        replying,  // an error reply on the reply thread (a full pool's 503 included)
    };

    LocalHTTPProviderResponseWriter(LocalHTTPResponseProvider responseProvider,
                                    std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler,
                                    LocalHTTPServerWorkClassifier workClassifier, std::int64_t requestTimeoutMilliseconds,
                                    InfrastructureSupport support);

    // Hands result to the provider on its pool and returns at once (a request classed immediate is
    // answered before it returns). onResponse runs on the connection's loop with the provider's
    // response, or with the provider's answer to the busy error when the pool's queue is full. When
    // a pool has the result (pooled), the provider time-out runs from now: once it passes, the
    // connection calls writeTimeoutResponse(); of two responses, the second is for the connection to
    // drop.
    // Requires: called on the connection's event loop.
    Dispatch write(LocalHTTPRequestResult result, std::shared_ptr<LocalHTTPServerResponseState> responseState,
               const LocalHTTPConnectionContext& context, Completion onResponse) const;

    // The provider was slower than the time-out: records it, with the request's method and target
    // (empty for an error result), and has the provider answer the time-out error, unless the
    // connection is gone or answered by then.
    void writeTimeoutResponse(const std::string& method, const std::string& target,
                              std::shared_ptr<LocalHTTPServerResponseState> responseState,
                              const LocalHTTPConnectionContext& context, Completion onResponse) const;

    std::int64_t timeoutMilliseconds() const { return requestTimeoutMilliseconds_; }

private:
    // Has the provider answer error on the reply thread, unless the connection is gone or answered.
    void writeErrorResponse(std::exception_ptr error, std::shared_ptr<LocalHTTPServerResponseState> responseState,
                            const LocalHTTPConnectionContext& context, Completion onResponse) const;

    LocalHTTPResponseProvider responseProvider_;
    std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler_;
    LocalHTTPServerWorkClassifier workClassifier_;
    std::int64_t requestTimeoutMilliseconds_;
    InfrastructureSupport support_;
};

} // namespace zephrin
