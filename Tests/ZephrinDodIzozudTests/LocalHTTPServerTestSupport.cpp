#include "LocalHTTPServerTestSupport.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <thread>

namespace zephrin::testing {
namespace fs = std::filesystem;

// Both names go through lowercasedHeaderName before comparing, and the scan follows wire order, so
// the first matching header wins.
std::optional<std::string> ParsedHTTPResponse::header(std::string_view name) const {
    for (const auto& [headerName, value] : headers)
        if (lowercasedHeaderName(headerName) == lowercasedHeaderName(name)) return value;
    return std::nullopt;
}

// Rejects anything short of one complete response: a missing blank line, a status line with fewer
// than two blanks, a header line without ": ", or a body whose size differs from Content-Length.
std::optional<ParsedHTTPResponse> parseHTTPResponse(std::string_view raw) {
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return std::nullopt;
    ParsedHTTPResponse response;
    // Keeps the CRLF of the last header so every header line ends in CRLF. For "HTTP/1.1 200
    // OK\r\nContent-Length: 2\r\n\r\nhi", head is the status line plus "Content-Length: 2\r\n".
    std::string_view head = raw.substr(0, headEnd + 2);
    const std::size_t statusEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, statusEnd);
    const std::size_t firstSpace = statusLine.find(' ');
    const std::size_t secondSpace = statusLine.find(' ', firstSpace + 1);
    // "HTTP/1.1 200" without a reason phrase has no second blank and is rejected.
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return std::nullopt;
    response.version = std::string(statusLine.substr(0, firstSpace));
    const std::string_view code = statusLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // The parse result is ignored, so a non-numeric code leaves statusCode at 0.
    std::from_chars(code.data(), code.data() + code.size(), response.statusCode);
    response.reasonPhrase = std::string(statusLine.substr(secondSpace + 1));
    head.remove_prefix(statusEnd + 2);
    while (!head.empty()) {
        const std::size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        // Only ": " splits a header, so "Name:value" makes the whole response fail.
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        head.remove_prefix(lineEnd + 2);
    }
    response.body = std::string(raw.substr(headEnd + 4));
    const auto length = response.header("Content-Length");
    // Content-Length must match the body size written in plain decimal: "02" for a 2-byte body
    // fails, and so does a response that has no Content-Length.
    if (!length || std::to_string(response.body.size()) != *length) return std::nullopt;
    return response;
}

// Any failing step throws std::runtime_error. The source address is bound with port 0, so the
// kernel picks the local port.
RawHTTPClient::RawHTTPClient(std::uint16_t port, const char* sourceAddress) {
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0) throw std::runtime_error("socket failed");
    // SO_RCVTIMEO makes a blocked recv give up after 20 seconds instead of hanging the test.
    timeval timeout{20, 0};
    ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (sourceAddress) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, sourceAddress, &source.sin_addr) != 1 ||
            ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)
            throw std::runtime_error("bind to the source address failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
}

RawHTTPClient::~RawHTTPClient() { ::close(descriptor_); }

bool RawHTTPClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would kill the test process. The loop resends the unsent rest after a partial send.
        const ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void RawHTTPClient::shutdownWrite() { ::shutdown(descriptor_, SHUT_WR); }

std::string RawHTTPClient::readUntilClosed() {
    std::string received;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        // Zero is an orderly close; a negative count is a reset or the 20-second receive timeout.
        // Each case ends the read with what has arrived so far.
        if (count <= 0) return received;
        received.append(buffer, static_cast<std::size_t>(count));
    }
}

// One deadline covers the whole call. Each read asks for at most the bytes still missing, so the
// result never holds more than count bytes.
std::string RawHTTPClient::receiveWithin(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string received;
    char buffer[16384];
    while (received.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{descriptor_, POLLIN, 0};
        // The remaining time is clamped at 0, because a negative timeout would make poll wait
        // forever. Zero ready means the deadline passed.
        const int ready = ::poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = ::recv(descriptor_, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

// Data that arrives is read and thrown away so the close behind it can be seen. A recv of 0, or
// any error other than EINTR such as a reset, counts as closed.
bool RawHTTPClient::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{descriptor_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return true;
    }
}

// The result of send is ignored; the caller gets whatever the server answered, possibly an empty
// string.
std::string exchange(std::uint16_t port, std::string_view request) {
    RawHTTPClient client(port);
    client.send(request);
    return client.readUntilClosed();
}

namespace {

// The JSON reply of a failure as the bridge API writes it.
HTTPResponse bridgeStyleErrorResponse(const std::exception_ptr& error) {
    auto reply = [](int status, std::string_view message, std::string_view reason) {
        nlohmann::ordered_json payload;
        payload["message"] = message;
        payload["reason_code"] = reason;
        return HTTPResponse::json(status, payload);
    };
    // Timeouts are checked before the rethrow and answered with 503 "request-timed-out".
    if (isRequestTimedOutError(error)) return reply(503, "Lumeko助手处理请求超时，请重新检查打印机后再试。", "request-timed-out");
    try {
        std::rethrow_exception(error);
    } catch (const BridgeError& bridgeError) {
        // Only three BridgeError cases get their own status; the other cases, and any other
        // exception, fall through to the 500 "unknown" reply.
        switch (bridgeError.errorCase()) {
        case BridgeError::Case::requestTooLarge: return reply(413, "当前打印内容过大，Lumeko助手已拒绝本次请求。", "request-too-large");
        case BridgeError::Case::invalidRequest: return reply(400, "Lumeko助手收到了无法识别的请求。", "invalid-request");
        case BridgeError::Case::rateLimited: return reply(429, "Lumeko助手收到过多未通过校验的请求，请稍后再试。", "rate-limited");
        default: break;
        }
    } catch (...) {
    }
    return reply(500, "Lumeko助手处理请求失败，请稍后重试。", "unknown");
}

} // namespace

// The condition is evaluated at least once and then every 2 ms. The result is false only when it
// still fails after the deadline has passed.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TestHTTPServer::TestHTTPServer(const std::function<void(LocalHTTPServerConfiguration&)>& adjust) {
    LocalHTTPServerConfiguration configuration;
    // Port 0 lets the system pick a free port, which port() reads back from the server.
    configuration.port = 0;
    configuration.bindAddress = "127.0.0.1";
    // 1 << 20 is 1048576 bytes, a 1 MiB body limit.
    configuration.requestBodyLimitBytes = 1 << 20;
    configuration.requestTimeoutMilliseconds = 20000;
    configuration.bodyStoragePolicy.memoryThresholdBytes = LocalHTTPRequestBodyStoragePolicy::productionMemoryThresholdBytes;
    // The lambda copies the base path and the shared counter, so it keeps the counter alive for as
    // long as the server keeps the lambda, and each spool-directory lookup adds one to
    // spoolDirectoryCalls().
    configuration.bodyStoragePolicy.spoolDirectory = [base = spoolBase_.path(), calls = spoolDirectoryCalls_] {
        ++*calls;
        return base;
    };
    configuration.responseProvider = [this](const LocalHTTPRequestResult& result) { return provide(result); };
    configuration.concurrencyPolicy = {4, 2};
    // Only the first sink records; its events are appended under mutex_ because server threads
    // emit them.
    const InfrastructureEventSink capture{[this](const InfrastructureEvent& event) {
        MutexLock lock(mutex_);
        events_.push_back(event);
    }};
    configuration.support = InfrastructureSupport(capture, InfrastructureEventSink::noop(), InfrastructureEventSink::noop(),
                                                  std::make_shared<InfrastructureDiagnostics>(100));
    // The server's clock is now_, which starts at 24*365*50 hours after the epoch and moves only
    // through advanceClock.
    configuration.now = [this] {
        MutexLock lock(mutex_);
        return now_;
    };
    configuration.eventLoopThreads = 2;
    // adjust runs after every default is set and before start, so a test can override any of them.
    if (adjust) adjust(configuration);
    server_ = std::make_unique<LocalHTTPServer>(std::move(configuration));
    server_->start();
}

TestHTTPServer::~TestHTTPServer() {
    // Releasing first returns any provider call parked in "/block" before the server is destroyed.
    releaseBlockedRequests();
    server_.reset();
}

fs::path TestHTTPServer::spoolFolder() const { return spoolBase_.path() / "ZephrinDodIzozudHTTPBody"; }

std::vector<fs::path> TestHTTPServer::spoolFiles() const {
    std::vector<fs::path> files;
    std::error_code ignored;
    // The error_code overload yields no entries instead of throwing when the folder does not exist
    // yet.
    for (const auto& entry : fs::directory_iterator(spoolFolder(), ignored)) files.push_back(entry.path());
    return files;
}

std::vector<LocalHTTPRequestResult> TestHTTPServer::providerCalls() const {
    MutexLock lock(mutex_);
    return providerCalls_;
}

std::vector<InfrastructureEvent> TestHTTPServer::events() const {
    MutexLock lock(mutex_);
    return events_;
}

// Scans a copy taken by events(), so mutex_ is not held during the search.
bool TestHTTPServer::hasRejection(std::string_view reason) const {
    for (const auto& event : events()) {
        const auto found = event.fields.find("reason");
        if (event.name == InfrastructureEventName::httpRequestRejected && found != event.fields.end() && found->second == reason)
            return true;
    }
    return false;
}

void TestHTTPServer::advanceClock(std::chrono::seconds by) {
    MutexLock lock(mutex_);
    now_ += by;
}

// released_ is never reset, so any "/block" request that arrives later passes straight through.
void TestHTTPServer::releaseBlockedRequests() {
    {
        MutexLock lock(mutex_);
        released_ = true;
    }
    blockedChanged_.notify_all();
}

HTTPResponse TestHTTPServer::provide(const LocalHTTPRequestResult& result) {
    {
        MutexLock lock(mutex_);
        providerCalls_.push_back(result);
        // Only the recorded copy loses its body; result keeps its own, which "/echo" sends back.
        if (auto* request = std::get_if<HTTPRequest>(&providerCalls_.back())) request->body = HTTPBody();
    }
    if (const auto* error = std::get_if<std::exception_ptr>(&result)) return bridgeStyleErrorResponse(*error);
    const HTTPRequest& request = std::get<HTTPRequest>(result);
    // wait holds mutex_ while it checks released_ and releases it while blocked, so other calls
    // can still be recorded.
    if (request.path == "/block") {
        MutexLock lock(mutex_);
        lock.wait(blockedChanged_, [this] {
            mutex_.assertHeld();
            return released_;
        });
    }
    if (request.path.starts_with("/status/")) {
        int status = 0;
        // 8 is the length of "/status/". "/status/418" answers 418, and "/status/abc" answers
        // status 0.
        const std::string_view code = std::string_view(request.path).substr(8);
        std::from_chars(code.data(), code.data() + code.size(), status);
        return HTTPResponse{status, "text/plain; charset=utf-8", "status", {}};
    }
    if (request.path == "/echo") return HTTPResponse{200, "application/octet-stream", request.body.toString(), {}};
    // The header names mix letter cases so tests can check how the server writes and orders them.
    if (request.path == "/headers")
        return HTTPResponse{200, "text/plain; charset=utf-8", "", {{"x-zephrin-request-id", "router-id"}, {"X-Zephrin-PWG-Width", "10"},
                                                                   {"x-b10", "ten"}, {"x-b9", "nine"}}};
    // Every other path, "/ok" included, gets 200 with {"status":"ok"}.
    nlohmann::ordered_json payload;
    payload["status"] = "ok";
    return HTTPResponse::json(200, payload);
}

} // namespace zephrin::testing
