// Runs the HTTP server on 127.0.0.1 with a provider of its own, and talks to it over raw sockets.
// The provider answers by path ("/ok", "/echo", "/status/<code>", "/block", "/headers") and maps
// failures as the bridge API does (413, 400, 429, 503 "request-timed-out", 500 "unknown").
// Each object is used from one test thread; the provider is called from pool threads.
#pragma once

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::testing {

struct ParsedHTTPResponse {
    std::string version;  // "HTTP/1.1"
    int statusCode = 0;
    std::string reasonPhrase;
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order
    std::string body;

    // The value of the first header named name (any letter case); none when absent.
    std::optional<std::string> header(std::string_view name) const;
};

// Parses one response; none when the text is not a complete response.
std::optional<ParsedHTTPResponse> parseHTTPResponse(std::string_view raw);

// A blocking TCP client of 127.0.0.1 whose reads give up after 20 seconds. It connects from
// sourceAddress, another address of the loopback network (127.0.0.2, ...), when one is given, so that
// the server sees several clients.
class RawHTTPClient {
public:
    explicit RawHTTPClient(std::uint16_t port, const char* sourceAddress = nullptr);
    ~RawHTTPClient();
    RawHTTPClient(const RawHTTPClient&) = delete;
    RawHTTPClient& operator=(const RawHTTPClient&) = delete;

    // Sends all bytes; false when the server has closed the connection.
    bool send(std::string_view bytes);
    void shutdownWrite();
    // Everything the server sends until it closes the connection.
    std::string readUntilClosed();
    // What the server sends until at least count bytes have arrived, it closes the connection or
    // timeout passes, whichever comes first.
    std::string receiveWithin(std::size_t count, std::chrono::milliseconds timeout);
    // Reads and drops what the server sends until it closes the connection or timeout passes; true
    // when it closed (or reset) the connection in time.
    bool closedWithin(std::chrono::milliseconds timeout);

private:
    int descriptor_ = -1;
};

// Sends request on a new connection and returns everything the server answers until it closes.
std::string exchange(std::uint16_t port, std::string_view request);

// Polls condition until it holds or 20 seconds pass; returns whether it held.
bool eventually(const std::function<bool()>& condition);

class TestHTTPServer {
public:
    // Makes a server with small limits for tests; adjust() may change the configuration before start.
    explicit TestHTTPServer(const std::function<void(LocalHTTPServerConfiguration&)>& adjust = {});
    ~TestHTTPServer();

    std::uint16_t port() const { return server_->boundPort(); }
    std::size_t connectionCount() const { return server_->connectionCount(); }
    // The "ZephrinDodIzozudHTTPBody" folder of the storage policy's private folder.
    std::filesystem::path spoolFolder() const;
    std::vector<std::filesystem::path> spoolFiles() const;

    int spoolDirectoryCalls() const { return spoolDirectoryCalls_->load(); }
    // Every result the provider got, requests without their bodies (whose bytes are the server's to
    // let go of).
    std::vector<LocalHTTPRequestResult> providerCalls() const;
    std::vector<InfrastructureEvent> events() const;
    bool hasRejection(std::string_view reason) const;
    void advanceClock(std::chrono::seconds by);
    // Lets every "/block" request that waits, and any later one, finish.
    void releaseBlockedRequests();

private:
    HTTPResponse provide(const LocalHTTPRequestResult& result);

    TemporaryDirectory spoolBase_;
    std::shared_ptr<std::atomic<int>> spoolDirectoryCalls_ = std::make_shared<std::atomic<int>>(0);
    mutable Mutex mutex_;
    std::condition_variable blockedChanged_;
    bool released_ ZEPHRIN_GUARDED_BY(mutex_) = false;
    std::vector<LocalHTTPRequestResult> providerCalls_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<InfrastructureEvent> events_ ZEPHRIN_GUARDED_BY(mutex_);
    std::chrono::system_clock::time_point now_ ZEPHRIN_GUARDED_BY(mutex_) =
        std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    std::unique_ptr<LocalHTTPServer> server_;
};

} // namespace zephrin::testing
