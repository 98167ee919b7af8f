#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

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
#include <algorithm>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zephrin {

namespace {

constexpr int listenBacklog = 256;
// After a failed accept (say, out of descriptors) the listener waits this long before trying again,
// rather than spinning.
constexpr auto acceptRetryDelay = std::chrono::milliseconds(50);

// Keeps a socket out of the tools the service starts: Asio opens and accepts without close-on-exec,
// and a child holding a connection would keep it open after we close it (and a listener, the port).
// Should fcntl fail, the descriptor stays as it was.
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
    std::size_t nextLoop = 0;
    std::uint16_t boundPort = 0;

    // Accepts the next connection onto the next event loop, round robin; a failed accept is retried
    // after a short delay.
    void acceptNext() {
        asio::io_context& loop = *eventLoops[nextLoop];
        nextLoop = (nextLoop + 1) % eventLoops.size();
        acceptor->async_accept(loop, [this](const asio::error_code& error, asio::ip::tcp::socket socket) {
            if (error == asio::error::operation_aborted || !acceptor->is_open()) return;
            if (error) {
                acceptRetry->expires_after(acceptRetryDelay);
                acceptRetry->async_wait([this](const asio::error_code& timerError) {
                    if (!timerError && acceptor->is_open()) acceptNext();
                });
                return;
            }
            markCloseOnExec(socket.native_handle());
            const auto connectionLoop = socket.get_executor();
            auto handler = std::make_shared<LocalHTTPServerHandler>(std::move(socket), handlerConfiguration);
            // A refused connection's handler is dropped here, which closes its socket.
            if (handler->admit()) asio::post(connectionLoop, [handler] { handler->start(); });
            acceptNext();
        });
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
        connectionLimitWithin(raisedOpenFileLimit(), configuration_.maximumConnections), configuration_.maximumConnectionsPerClient});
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
        std::make_shared<LocalHTTPServerByteBudget>(configuration_.maximumSpoolBytes),
        configuration_.maximumRequestHeadBytes,
        configuration_.maximumRequestHeaderCount,
        configuration_.closeLingerMilliseconds,
    });

    asio::io_context& listenerLoop = *runtime->eventLoops.front();
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(configuration_.bindAddress), configuration_.port);
    runtime->acceptor = std::make_unique<asio::ip::tcp::acceptor>(listenerLoop);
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
