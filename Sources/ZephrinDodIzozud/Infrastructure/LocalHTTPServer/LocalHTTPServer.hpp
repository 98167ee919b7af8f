// The bridge service's HTTP/1.1 endpoint: listens on TCP at bindAddress and port and answers exactly
// one request per connection through the response provider, on one event-loop thread (one io_context)
// per online processor core. It knows nothing of routes: the provider, the work classifier and the
// head filter decide what a request means. start() and stop() may be called from any thread; the server is non-copyable
// and stops itself on destruction.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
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
    // Connections in all and per client address. Beyond its client's limit a new connection is closed
    // at once; beyond the server's, the oldest one still waiting for its head makes room, else the
    // slowest body, never one younger than a second (see LocalHTTPServerConnectionRegistry). The
    // server's limit is lowered further to what the open-file limit allows, two descriptors a
    // connection (its socket and a spool file).
    static constexpr std::size_t defaultMaximumConnections = 1024;
    static constexpr std::size_t defaultMaximumConnectionsPerClient = 32;
    // A client must send its request line and headers within this time; the body has the rest of
    // the request time-out (or the shorter time its route allows, see LocalHTTPRequestHeadFilter),
    // and may never go longer than the idle time-out without sending a byte: long enough for an
    // upload from a phone on a weak network to pause, while a route that takes a small body has a
    // shorter time in all.
    static constexpr std::int64_t defaultRequestHeadTimeoutMilliseconds = 10000;
    static constexpr std::int64_t defaultRequestBodyIdleTimeoutMilliseconds = 30000;
    // Besides, every window of a body's time must bring the minimum rate times the window (see
    // LocalHTTPRequestBodyPace), so that a trickle cannot hold a connection and its spool bytes.
    static constexpr std::int64_t defaultMinimumRequestBodyBytesPerSecond = 8 * 1024;
    static constexpr std::int64_t defaultRequestBodyPaceWindowMilliseconds = 30000;
    // A response must be taken by its client within this time plus one second for every
    // minimumResponseBytesPerSecond bytes of it; a client that does not read is then closed.
    static constexpr std::int64_t defaultResponseWriteTimeoutMilliseconds = 30000;
    static constexpr std::int64_t defaultMinimumResponseBytesPerSecond = 64 * 1024;
    // Head bytes held at once across all connections; a head past it is answered 503.
    static constexpr std::uint64_t defaultMaximumHeadBytesHeld = 32 * 1024 * 1024;
    // Body bytes in spool files at once across all connections, and of one client (the head
    // filter's spoolOwner, else its address): a quarter, so that one paired phone cannot take every
    // upload's room. A body past either is answered 503.
    static constexpr std::uint64_t defaultMaximumSpoolBytes = 1024ULL * 1024 * 1024;
    static constexpr std::uint64_t defaultMaximumSpoolBytesPerClient = defaultMaximumSpoolBytes / 4;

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
    MonotonicClock connectionClock = systemMonotonicClock();  // the clock of the connections' ages at the limit
    std::size_t eventLoopThreads = onlineProcessorCount();
    std::size_t maximumRequestHeadBytes = defaultMaximumRequestHeadBytes;
    std::size_t maximumRequestHeaderCount = defaultMaximumRequestHeaderCount;
    std::int64_t closeLingerMilliseconds = defaultCloseLingerMilliseconds;
    std::size_t maximumConnections = defaultMaximumConnections;
    std::size_t maximumConnectionsPerClient = defaultMaximumConnectionsPerClient;
    std::int64_t requestHeadTimeoutMilliseconds = defaultRequestHeadTimeoutMilliseconds;
    std::int64_t requestBodyIdleTimeoutMilliseconds = defaultRequestBodyIdleTimeoutMilliseconds;
    std::int64_t minimumRequestBodyBytesPerSecond = defaultMinimumRequestBodyBytesPerSecond;
    std::int64_t requestBodyPaceWindowMilliseconds = defaultRequestBodyPaceWindowMilliseconds;
    std::int64_t responseWriteTimeoutMilliseconds = defaultResponseWriteTimeoutMilliseconds;
    std::int64_t minimumResponseBytesPerSecond = defaultMinimumResponseBytesPerSecond;
    std::uint64_t maximumHeadBytesHeld = defaultMaximumHeadBytesHeld;
    std::uint64_t maximumSpoolBytes = defaultMaximumSpoolBytes;
    std::uint64_t maximumSpoolBytesPerClient = defaultMaximumSpoolBytesPerClient;

    // The processor cores online now, at least 1.
    static std::size_t onlineProcessorCount();
};

class LocalHTTPServer {
public:
    explicit LocalHTTPServer(LocalHTTPServerConfiguration configuration);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    // Raises the process's soft open-file limit to its hard limit, binds, listens and starts the
    // event loops; returns once the socket is bound. Throws std::system_error when the address cannot
    // be formed or the bind fails, and std::logic_error when called twice.
    void start() ZEPHRIN_EXCLUDES(mutex_);

    // Closes the listener and every connection, lets running providers end and joins all threads.
    // Runs once; later calls do nothing.
    void stop() ZEPHRIN_EXCLUDES(mutex_);

    // Blocks until the listener has closed (stop() ran).
    void waitUntilClosed() ZEPHRIN_EXCLUDES(mutex_);

    // The port the listener is bound to; 0 before start().
    std::uint16_t boundPort() const ZEPHRIN_EXCLUDES(mutex_);

    // The connections open now (for tests and diagnostics); 0 before start().
    std::size_t connectionCount() const ZEPHRIN_EXCLUDES(mutex_);

private:
    struct Runtime;

    // start() under the lock; gives the bound port.
    std::uint16_t startLocked() ZEPHRIN_REQUIRES(mutex_);

    const LocalHTTPServerConfiguration configuration_;
    mutable Mutex mutex_;
    std::unique_ptr<Runtime> runtime_ ZEPHRIN_GUARDED_BY(mutex_);
    std::condition_variable closed_;
    bool isStarted_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    bool isStopped_ ZEPHRIN_GUARDED_BY(mutex_) = false;
};

} // namespace zephrin
