// The bridge service's HTTP/1.1 endpoint: listens on TCP at bindAddress and port and answers exactly
// one request per connection through the response provider, on one event-loop thread (one io_context)
// per online processor core. It knows nothing of routes: the provider, the work classifier and the
// head filter decide what a request means. start() and stop() may be called from any thread; the server is non-copyable
// and stops itself on destruction.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyStoragePolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHeadFilter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestResult.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConcurrencyPolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerRateLimiter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkClassifier.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zephrin {

struct LocalHTTPServerConfiguration {
    // Requests whose head (request line and headers) is larger than this are refused as malformed, so
    // a client cannot fill the memory with an endless head. The upload metadata header carries a whole
    // execution ticket, whose extensions may hold 64 KiB each (base64 twice), hence a megabyte.
    static constexpr std::size_t defaultMaximumRequestHeadBytes = 1024 * 1024;
    // A stored header line costs tens of times its bytes (it is copied into several maps), so the
    // number of lines is bounded too; the bridge's own requests send a few dozen.
    static constexpr std::size_t defaultMaximumRequestHeaderCount = 128;
    // How long a closing connection keeps draining what its client still sends after the response.
    static constexpr std::int64_t defaultCloseLingerMilliseconds = 2000;

    std::uint16_t port = 0;  // 0 picks a free port (tests)
    std::string bindAddress = "0.0.0.0";
    // Requires: the body limit, the time-out and the provider are set (the service takes the first two
    // from the runtime defaults).
    std::int64_t requestBodyLimitBytes = 0;
    std::int64_t requestTimeoutMilliseconds = 0;  // from connection to complete request; also the provider time-out
    LocalHTTPRequestBodyStoragePolicy bodyStoragePolicy = LocalHTTPRequestBodyStoragePolicy::production();
    LocalHTTPResponseProvider responseProvider;
    LocalHTTPServerWorkClassifier workClassifier = LocalHTTPServerWorkClassifier::allLight();
    // Refuses requests at their head, before their body is read (see LocalHTTPRequestHeadFilter.hpp).
    LocalHTTPRequestHeadFilter headFilter = LocalHTTPRequestHeadFilter::admitAll();
    LocalHTTPServerConcurrencyPolicy concurrencyPolicy = LocalHTTPServerConcurrencyPolicy::production();
    LocalHTTPServerRateLimit rateLimit = LocalHTTPServerRateLimit::production();
    InfrastructureSupport support = InfrastructureSupport::noop();
    WallClock now = systemWallClock();  // the lockout's clock
    std::size_t eventLoopThreads = onlineProcessorCount();
    std::size_t maximumRequestHeadBytes = defaultMaximumRequestHeadBytes;
    std::size_t maximumRequestHeaderCount = defaultMaximumRequestHeaderCount;
    std::int64_t closeLingerMilliseconds = defaultCloseLingerMilliseconds;

    // The processor cores online now, at least 1.
    static std::size_t onlineProcessorCount();
};

class LocalHTTPServer {
public:
    explicit LocalHTTPServer(LocalHTTPServerConfiguration configuration);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    // Binds, listens and starts the event loops; returns once the socket is bound. Throws
    // std::system_error when the address cannot be formed or the bind fails, and std::logic_error
    // when called twice.
    void start();

    // Closes the listener and every connection, lets running providers end and joins all threads.
    // Runs once; later calls do nothing.
    void stop();

    // Blocks until the listener has closed (stop() ran).
    void waitUntilClosed();

    // The port the listener is bound to; 0 before start().
    std::uint16_t boundPort() const;

private:
    struct Runtime;

    LocalHTTPServerConfiguration configuration_;
    std::unique_ptr<Runtime> runtime_;
    mutable std::mutex mutex_;
    std::condition_variable closed_;
    bool isStarted_ = false;
    bool isStopped_ = false;
};

} // namespace zephrin
