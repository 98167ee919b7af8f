#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerHandler.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkScheduler.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace zephrin {

namespace {

constexpr int listenBacklog = 256;
// After a failed accept (say, out of descriptors) the listener waits this long before trying again,
// rather than spinning.
constexpr auto acceptRetryDelay = std::chrono::milliseconds(50);
// Connections taken at one wake-up of the listener, so that a flood of them cannot hold its loop.
constexpr std::size_t acceptBatch = 64;
// Connections of one batch handed to the same loop, at most: a few together cost that loop one
// wake-up instead of several, and spread the load as evenly over a busy second.
constexpr std::size_t connectionsPerHandOver = 4;

// Keeps the listener out of the tools the service starts: Asio opens it without close-on-exec, and a
// child holding it would keep the port (accepted sockets get the flag from accept4). Should fcntl
// fail, the descriptor stays as it was.
void markCloseOnExec(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags >= 0) ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

// Raises the soft open-file limit to the hard one, since every connection costs descriptors and the
// default soft limit (1024) is far below what the machine allows; gives the soft limit in force.
rlim_t raisedOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

// The connection limit that the open-file limit leaves room for: two descriptors a connection (its
// socket and a spool file), after a reserve for the rest of the service.
std::size_t connectionLimitWithin(rlim_t openFileLimit, std::size_t configured) {
    constexpr rlim_t reserve = 128;
    if (openFileLimit == RLIM_INFINITY) return configured;
    const rlim_t room = openFileLimit > reserve ? (openFileLimit - reserve) / 2 : 1;
    return static_cast<std::size_t>(std::min<rlim_t>(configured, std::max<rlim_t>(room, 1)));
}

// Keeps the memory of freed connection handlers on the thread that freed them, a few dozen at most,
// for the next handler made there. A handler is larger than glibc's per-thread cache takes, and each
// allocation of such a block first merges all the small blocks freed since, on every connection.
template <class T>
class RecyclingAllocator {
public:
    using value_type = T;

    RecyclingAllocator() noexcept = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count == 1 && !cacheGone) {
            Cache& cache = threadCache();
            if (cache.size > 0) return static_cast<T*>(cache.blocks[--cache.size]);
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* block, std::size_t count) noexcept {
        if (count == 1 && !cacheGone) {
            Cache& cache = threadCache();
            if (cache.size < cache.blocks.size()) {
                cache.blocks[cache.size++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

    friend bool operator==(const RecyclingAllocator&, const RecyclingAllocator&) noexcept { return true; }

private:
    struct Cache {
        std::array<void*, 32> blocks{};
        std::size_t size = 0;
        ~Cache() {
            cacheGone = true;
            while (size > 0) ::operator delete(blocks[--size]);
        }
    };
    static Cache& threadCache() {
        thread_local Cache cache;
        return cache;
    }
    // Set as the thread ends: a block freed after that goes back to the heap.
    static inline thread_local bool cacheGone = false;
};

} // namespace

std::size_t LocalHTTPServerConfiguration::onlineProcessorCount() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

// The running parts. Destroyed in reverse order: the work scheduler joins its threads while the
// event loops still exist, so pool work can always post to them; the loops go last, taking every
// connection with them.
struct LocalHTTPServer::Runtime {
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    std::vector<std::unique_ptr<asio::io_context>> eventLoops;
    std::vector<WorkGuard> workGuards;
    std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptRetry;
    std::shared_ptr<LocalHTTPServerConnectionRegistry> connections;
    std::shared_ptr<const LocalHTTPServerHandlerConfiguration> handlerConfiguration;
    std::vector<std::thread> threads;
    asio::ip::tcp protocol = asio::ip::tcp::v4();
    std::size_t nextLoop = 0;
    std::uint16_t boundPort = 0;

    // Waits for the listener to be readable, then takes every waiting connection.
    void acceptNext() {
        acceptor->async_wait(asio::socket_base::wait_read, [this](const asio::error_code& error) {
            if (error == asio::error::operation_aborted || !acceptor->is_open()) return;
            if (error || !acceptWaiting()) {
                acceptRetry->expires_after(acceptRetryDelay);
                acceptRetry->async_wait([this](const asio::error_code& timerError) {
                    if (!timerError && acceptor->is_open()) acceptNext();
                });
                return;
            }
            acceptNext();
        });
    }

    // A connection taken by the listener, on its way to its own loop.
    struct Accepted {
        int descriptor;
        sockaddr_storage peer;
        socklen_t peerLength;
    };
    // One loop's share of a batch. Closes the descriptors not taken from it, as when the loop stops
    // before it runs the share.
    struct AcceptedShare {
        std::vector<Accepted> connections;
        AcceptedShare() = default;
        AcceptedShare(AcceptedShare&&) noexcept = default;
        AcceptedShare& operator=(AcceptedShare&&) noexcept = default;
        ~AcceptedShare() {
            for (const Accepted& accepted : connections)
                if (accepted.descriptor >= 0) ::close(accepted.descriptor);
        }
    };

    // Accepts the connections waiting, at most a batch, for the event loops in turn, a few to each,
    // and hands each loop its share in one go; false when accepting failed for a reason other than
    // an empty queue. accept4 gives the socket its flags and the peer's address in the same call.
    bool acceptWaiting() {
        std::vector<AcceptedShare> shares(eventLoops.size());
        bool healthy = true;
        for (std::size_t taken = 0; taken < acceptBatch; ++taken) {
            Accepted accepted{};
            accepted.peerLength = sizeof accepted.peer;
            accepted.descriptor = ::accept4(acceptor->native_handle(), reinterpret_cast<sockaddr*>(&accepted.peer),
                                            &accepted.peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (accepted.descriptor >= 0) {
                if (shares[nextLoop].connections.size() >= connectionsPerHandOver) nextLoop = (nextLoop + 1) % eventLoops.size();
                shares[nextLoop].connections.push_back(accepted);
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            // A connection reset before it was taken, or a signal: go on with the next.
            if (errno == ECONNABORTED || errno == EINTR) continue;
            healthy = false;
            break;
        }
        // The next batch starts on the loop after the last one given connections.
        if (!shares[nextLoop].connections.empty()) nextLoop = (nextLoop + 1) % eventLoops.size();
        for (std::size_t index = 0; index < shares.size(); ++index) {
            if (shares[index].connections.empty()) continue;
            asio::post(*eventLoops[index], [this, index, share = std::move(shares[index])]() mutable {
                for (Accepted& accepted : share.connections)
                    startConnection(*eventLoops[index], accepted.peer, accepted.peerLength, std::exchange(accepted.descriptor, -1));
            });
        }
        return healthy;
    }

    // Starts a connection on its own loop, from that loop's thread: its registration, timer and
    // memory then stay with the one thread that serves it, and no other loop's locks are taken.
    // Should the handler not be made (no memory), the descriptor is closed here, since nothing else
    // owns it yet, and the client sees its connection closed; the loop goes on with the others.
    void startConnection(asio::io_context& loop, const sockaddr_storage& peer, socklen_t peerLength, int descriptor) {
        std::shared_ptr<LocalHTTPServerHandler> handler;
        try {
            std::optional<std::string> clientAddress;
            if (peerLength <= sizeof peer) clientAddress = LocalHTTPRequestContextMapper::clientAddress(peer, peerLength);
            handler = std::allocate_shared<LocalHTTPServerHandler>(RecyclingAllocator<LocalHTTPServerHandler>{}, loop, descriptor, protocol,
                                                                   std::move(clientAddress), handlerConfiguration);
        } catch (const std::exception&) {
            ::close(descriptor);
            return;
        }
        // A refused connection's handler is dropped here, which closes its descriptor.
        if (handler->admit()) handler->start();
    }
};

LocalHTTPServer::LocalHTTPServer(LocalHTTPServerConfiguration configuration) : configuration_(std::move(configuration)) {}

LocalHTTPServer::~LocalHTTPServer() { stop(); }

void LocalHTTPServer::start() {
    std::uint16_t boundPort = 0;
    {
        MutexLock lock(mutex_);
        boundPort = startLocked();
    }
    configuration_.support.record(InfrastructureEventName::httpBound, InfrastructureEventCategory::http,
                                  InfrastructureEventSeverity::info,
                                  {{"bindAddress", configuration_.bindAddress},
                                   {"configuredPort", std::to_string(configuration_.port)},
                                   {"boundPort", std::to_string(boundPort)}});
}

std::uint16_t LocalHTTPServer::startLocked() {
    if (isStarted_) throw std::logic_error("the HTTP server was already started");
    isStarted_ = true;

    auto runtime = std::make_unique<Runtime>();
    const std::size_t loopCount = std::max<std::size_t>(1, configuration_.eventLoopThreads);
    for (std::size_t index = 0; index < loopCount; ++index) {
        runtime->eventLoops.push_back(std::make_unique<asio::io_context>(1));
        runtime->workGuards.emplace_back(runtime->eventLoops.back()->get_executor());
    }
    runtime->workScheduler = std::make_shared<LocalHTTPServerWorkScheduler>(configuration_.concurrencyPolicy);
    runtime->connections = std::make_shared<LocalHTTPServerConnectionRegistry>(LocalHTTPServerConnectionRegistry::Limits{
        connectionLimitWithin(raisedOpenFileLimit(), configuration_.maximumConnections), configuration_.maximumConnectionsPerClient},
        configuration_.connectionClock);
    runtime->handlerConfiguration = std::make_shared<const LocalHTTPServerHandlerConfiguration>(LocalHTTPServerHandlerConfiguration{
        configuration_.requestBodyLimitBytes,
        configuration_.requestTimeoutMilliseconds,
        configuration_.requestHeadTimeoutMilliseconds,
        configuration_.responseWriteTimeoutMilliseconds,
        configuration_.minimumResponseBytesPerSecond,
        configuration_.bodyStoragePolicy,
        std::make_shared<LocalHTTPServerRateLimiter>(configuration_.rateLimit),
        configuration_.support,
        configuration_.now,
        LocalHTTPProviderResponseWriter(configuration_.responseProvider, runtime->workScheduler, configuration_.workClassifier,
                                        configuration_.requestTimeoutMilliseconds, configuration_.support),
        configuration_.headFilter,
        runtime->connections,
        std::make_shared<LocalHTTPServerByteBudget>(configuration_.maximumHeadBytesHeld),
        std::make_shared<LocalHTTPServerByteBudget>(configuration_.maximumSpoolBytes, configuration_.maximumSpoolBytesPerClient),
        configuration_.maximumRequestHeadBytes,
        configuration_.maximumRequestHeaderCount,
        configuration_.closeLingerMilliseconds,
        configuration_.requestBodyIdleTimeoutMilliseconds,
        LocalHTTPRequestBodyPace(configuration_.minimumRequestBodyBytesPerSecond,
                                 std::chrono::milliseconds(configuration_.requestBodyPaceWindowMilliseconds)),
    });

    asio::io_context& listenerLoop = *runtime->eventLoops.front();
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(configuration_.bindAddress), configuration_.port);
    runtime->acceptor = std::make_unique<asio::ip::tcp::acceptor>(listenerLoop);
    runtime->protocol = endpoint.protocol();
    runtime->acceptor->open(endpoint.protocol());
    markCloseOnExec(runtime->acceptor->native_handle());
    runtime->acceptor->set_option(asio::socket_base::reuse_address(true));
    runtime->acceptor->bind(endpoint);
    runtime->acceptor->listen(listenBacklog);
    runtime->acceptRetry = std::make_unique<asio::steady_timer>(listenerLoop);
    runtime->boundPort = runtime->acceptor->local_endpoint().port();
    runtime->acceptNext();

    for (auto& loop : runtime->eventLoops) {
        runtime->threads.emplace_back([context = loop.get()] { context->run(); });
        ::pthread_setname_np(runtime->threads.back().native_handle(), "zephrin-http");
    }
    const std::uint16_t boundPort = runtime->boundPort;
    runtime_ = std::move(runtime);
    return boundPort;
}

void LocalHTTPServer::stop() {
    std::unique_ptr<Runtime> runtime;
    {
        MutexLock lock(mutex_);
        if (isStopped_) return;
        isStopped_ = true;
        runtime = std::move(runtime_);
    }
    if (runtime) {
        for (auto& guard : runtime->workGuards) guard.reset();
        for (auto& loop : runtime->eventLoops) loop->stop();
        for (auto& thread : runtime->threads) thread.join();
        // No loop runs now, so the listener can be closed from here.
        asio::error_code ignored;
        runtime->acceptor->close(ignored);
        runtime->workScheduler->shutdown();
        runtime.reset();
    }
    closed_.notify_all();
}

void LocalHTTPServer::waitUntilClosed() {
    MutexLock lock(mutex_);
    lock.wait(closed_, [this] {
        mutex_.assertHeld();
        return isStopped_;
    });
}

std::uint16_t LocalHTTPServer::boundPort() const {
    MutexLock lock(mutex_);
    return runtime_ ? runtime_->boundPort : 0;
}

std::size_t LocalHTTPServer::connectionCount() const {
    MutexLock lock(mutex_);
    return runtime_ ? runtime_->connections->connectionCount() : 0;
}

} // namespace zephrin
