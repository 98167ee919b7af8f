// One accepted connection of the HTTP server: parses exactly one request with llhttp (paused after
// the first complete message, so nothing after it is parsed), lets the head filter refuse it at its
// head, collects its body within the limit, enforces the request time-out and the lockout, hands the
// request to the provider and writes exactly one response with "Connection: close", then closes. Every call runs on the connection's own event
// loop; work on pool threads reaches it only through a weak reference. Non-copyable.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPProviderResponseWriter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyAccumulator.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHead.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHeadFilter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerRateLimiter.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <llhttp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephrin {

// What every connection of one server shares; immutable once the server runs.
struct LocalHTTPServerHandlerConfiguration {
    std::int64_t requestBodyLimitBytes = 0;
    std::int64_t requestTimeoutMilliseconds = 0;
    LocalHTTPRequestBodyStoragePolicy bodyStoragePolicy;
    std::shared_ptr<LocalHTTPServerRateLimiter> rateLimiter;
    InfrastructureSupport support;
    WallClock now;
    LocalHTTPProviderResponseWriter providerResponseWriter;
    LocalHTTPRequestHeadFilter headFilter;
    std::size_t maximumRequestHeadBytes = 0;
    std::size_t maximumRequestHeaderCount = 0;
    std::int64_t closeLingerMilliseconds = 0;
};

class LocalHTTPServerHandler : public std::enable_shared_from_this<LocalHTTPServerHandler> {
public:
    LocalHTTPServerHandler(asio::ip::tcp::socket socket, std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration);
    LocalHTTPServerHandler(const LocalHTTPServerHandler&) = delete;
    LocalHTTPServerHandler& operator=(const LocalHTTPServerHandler&) = delete;

    // The connection became active: arms the request time-out and starts reading.
    // Requires: called once, on the socket's event loop, on an object owned by a shared_ptr.
    void start();

private:
    struct ParserCallbacks;

    // Reads the next bytes; the read stays pending for the life of the connection.
    void readMore();
    // Parses or drains what arrived; end of input or a read error closes the connection.
    void didRead(const asio::error_code& error, std::size_t length);
    // Parses what arrived; nothing once the request is complete or a response was committed, so
    // bytes after the first request are never parsed.
    void consume(const char* data, std::size_t length);

    // Turns the head into the request being read, refuses it when its client is locked out or the head
    // filter answers it, and prepares the body's storage; a declared length over the limit, or a
    // spool file that cannot be made, fails the request.
    void handleHead();
    // Answers 429 through the provider when the client is locked out; returns whether it did.
    bool refuseLockedOutClient();
    // Writes the head filter's response when it gives one, or fails the request when it throws;
    // returns whether the request ended here.
    bool refuseByHeadFilter();
    // Adds a body chunk in memory or to the spool file; a body over the limit or a spool write error
    // fails the request.
    void handleBody(const char* data, std::size_t length);
    // Checks the lockout and hands the complete request to the provider; a spool file that cannot be
    // read back fails the request.
    void handleEnd();
    // Answers a malformed request with a plain 400, without the provider.
    void handleParserError();
    // Closes a connection that sent no head in time; fails a request whose body did not arrive in time.
    void requestTimeoutFired();

    // Hands the first result of the connection to the provider; later ones are ignored.
    void writeProviderResponse(LocalHTTPRequestResult result);
    // Writes the first response that arrives, with its request identifier; later ones are dropped.
    void writeResponse(HTTPResponse response);
    // Closes, or lingers while the client may still be sending, once the response is out.
    void didWriteResponse(const asio::error_code& error);
    // The connection is over: timers cancelled, no response any more, spool file deleted, socket closed.
    void close();

    // The lockout key: the client's address, or "unknown".
    std::string clientKey() const;
    // Records httpRequestRejected with the reason.
    void recordRejected(std::string_view reason, InfrastructureEventSeverity severity) const;
    // Counts head bytes; false once the head is larger than allowed.
    bool countHeadBytes(std::size_t length);

    asio::ip::tcp::socket socket_;
    std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration_;
    std::shared_ptr<LocalHTTPServerResponseState> responseState_ = std::make_shared<LocalHTTPServerResponseState>();
    std::optional<std::string> clientAddress_;

    llhttp_t parser_{};
    bool parserStopped_ = false;
    bool requestComplete_ = false;
    LocalHTTPRequestHead headInProgress_;
    std::string headerField_;
    std::string headerValue_;
    bool headComplete_ = false;
    std::size_t headBytes_ = 0;

    // Both set once the head is read. The request holds the head, and the body once it is complete,
    // until it goes to the provider.
    std::optional<HTTPRequest> request_;
    std::optional<LocalHTTPResponseContext> responseContext_;
    LocalHTTPRequestBodyAccumulator bodyAccumulator_;
    asio::steady_timer requestTimeout_;
    asio::steady_timer closeLinger_;
    bool lingering_ = false;
    bool closed_ = false;

    std::array<char, 32768> readBuffer_;  // not zeroed: only the bytes read are ever looked at
    std::string outgoingHead_;
    std::string outgoingBody_;
};

} // namespace zephrin
