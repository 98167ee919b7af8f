// One accepted connection of the HTTP server: parses exactly one request (LocalHTTPRequestParser, so
// nothing after the first request is parsed), lets the head filter refuse it at its
// head, collects its body within the limits, enforces the head, request and write deadlines and the
// lockout, hands the request to the provider and writes exactly one response with
// "Connection: close", then closes. Every call runs on the connection's own event loop, from
// construction on; work on pool threads reaches it only through a weak reference. Owns the
// connection's descriptor, which it registers with the loop only when it first has to wait: a request
// that has arrived by the start and is answered on the spot never touches the loop's poller or timers.
// Non-copyable.
#pragma once

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPProviderResponseWriter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyAccumulator.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyPace.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHead.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHeadFilter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestParser.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerByteBudget.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerConnectionRegistry.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerRateLimiter.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephrin {

// What every connection of one server shares; immutable once the server runs, apart from the
// counters it points to.
struct LocalHTTPServerHandlerConfiguration {
    std::int64_t requestBodyLimitBytes = 0;
    std::int64_t requestTimeoutMilliseconds = 0;
    std::int64_t requestHeadTimeoutMilliseconds = 0;
    std::int64_t responseWriteTimeoutMilliseconds = 0;
    std::int64_t minimumResponseBytesPerSecond = 0;
    LocalHTTPRequestBodyStoragePolicy bodyStoragePolicy;
    std::shared_ptr<LocalHTTPServerRateLimiter> rateLimiter;
    InfrastructureSupport support;
    WallClock now;
    LocalHTTPProviderResponseWriter providerResponseWriter;
    LocalHTTPRequestHeadFilter headFilter;
    std::shared_ptr<LocalHTTPServerConnectionRegistry> connections;
    std::shared_ptr<LocalHTTPServerByteBudget> headBudget;
    std::shared_ptr<LocalHTTPServerByteBudget> spoolBudget;
    std::size_t maximumRequestHeadBytes = 0;
    std::size_t maximumRequestHeaderCount = 0;
    std::int64_t closeLingerMilliseconds = 0;
    std::int64_t requestBodyIdleTimeoutMilliseconds = 0;
    LocalHTTPRequestBodyPace bodyPace;  // the rule, copied for each body
};

class LocalHTTPServerHandler : public std::enable_shared_from_this<LocalHTTPServerHandler>, private LocalHTTPRequestParser::Delegate {
public:
    // descriptor: the accepted, non-blocking socket, owned from here on; loop: the connection's event
    // loop, on whose thread the handler is made and used; clientAddress: the peer's IP address, none
    // when unknown.
    LocalHTTPServerHandler(asio::io_context& loop, int descriptor, asio::ip::tcp protocol, std::optional<std::string> clientAddress,
                           std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration);
    ~LocalHTTPServerHandler() override;
    LocalHTTPServerHandler(const LocalHTTPServerHandler&) = delete;
    LocalHTTPServerHandler& operator=(const LocalHTTPServerHandler&) = delete;

    // Counts the connection against the connection limits; false when it is refused, and the handler
    // is then to be dropped unstarted, which closes the socket.
    // Requires: called once, before start(), on an object owned by a shared_ptr.
    bool admit();

    // The connection became active: reads what has arrived, and waits for the rest under the head
    // deadline (counted from here).
    // Requires: called once, after admit() succeeded, on the connection's loop.
    void start();

private:
    // The parser's reports; each is handled only while no result has gone to the provider and no
    // response was committed.
    void parsedHead(LocalHTTPRequestHead head) override;
    void parsedChunkHeader(std::uint64_t chunkLength) override;
    void parsedBody(std::string_view bytes) override;
    void parsedEnd() override;
    bool isAwaitingRequest() const;

    // Registers the descriptor with the loop, once; the error when that fails.
    asio::error_code registerWithLoop();
    // Waits for bytes to read, arming the head deadline with the first wait when no other deadline
    // is armed yet. Reads are the handler's own, on the socket that accept made non-blocking.
    void readMore();
    // Reads what arrived; end of input or a read error closes the connection.
    void readReady(const asio::error_code& error);
    // Parses or drains the bytes read, then waits for more unless the request was answered at once.
    void didRead(std::string_view bytes);
    // Parses what arrived; nothing once the request is complete or a response was committed, so
    // bytes after the first request are never parsed.
    void consume(std::string_view bytes);

    // Turns the head into the request being read and refuses it for an unsupported transfer coding,
    // a locked-out client or the head filter's answer; then prepares the body's storage and asks a
    // client that waits for it for the body. A declared length over the limit, a spent spool budget
    // or a spool file that cannot be made fail the request, and the body is never asked for.
    void handleHead(LocalHTTPRequestHead head);
    // Narrows the body limit and the body's deadline to what the head filter allows the request.
    void applyBodyAllowance();
    // The body is on its way: its deadline is armed, and its progress shown to the connection limits,
    // until stopReceivingBody() (the request is complete, failed or answered).
    void startReceivingBody();
    void stopReceivingBody();
    // When the body must be complete: at the allowance's deadline, and never more than the idle
    // time-out after its last bytes; or else, when its pace is next checked.
    std::chrono::steady_clock::time_point bodyDeadline() const;
    // Whose share of the spool budget the body draws from: the head filter's spoolOwner, else the
    // client's address.
    std::string spoolOwner() const;
    // Fails a body cut for its time (too slow, stalled or late), giving its spool bytes back at once.
    void cutBody(std::string_view reason);
    // Whether the client waits to be asked for its body ("Expect: 100-continue" from an HTTP/1.1
    // client that has a body to send).
    bool expectsContinue(int versionMajor, int versionMinor, std::int64_t declaredLength) const;
    // Asks the client for its body with the interim "100 Continue", once its head is accepted.
    void askForBody();
    // Answers 429 through the provider when the client is locked out; returns whether it did.
    bool refuseLockedOutClient();
    // Writes the head filter's response when it gives one, or fails the request when it throws;
    // returns whether the request ended here.
    bool refuseByHeadFilter();
    // Fails the request at once when a chunk announces more than the body limit allows.
    void handleChunkHeader(std::uint64_t chunkLength);
    // Adds a body chunk in memory or to the spool file; a body over the limit, a spent spool budget
    // or a spool write error fails the request.
    void handleBody(const char* data, std::size_t length);
    // Checks the lockout and hands the complete request to the provider; a spool file that cannot be
    // read back fails the request.
    void handleEnd();
    // Fails the request for a storage failure of its body: 503 when the spool budget is spent, else
    // the error itself, recorded under reason.
    void failBodyStorage(std::string_view reason);
    // Answers a malformed request with a plain 400, without the provider, or a head beyond the head
    // budget with 503.
    void handleParserError(LocalHTTPRequestParser::Outcome outcome);

    // The one deadline of the connection: the head's, then the body's (bodyDeadline()), then
    // the provider's while a result is with it, then the response write's, then the linger's. The
    // timer waits for at most one deadline at a time: moving the deadline later keeps the wait, which
    // on firing waits again for the rest, so most moves cost nothing.
    void armDeadline(std::chrono::steady_clock::time_point deadline);
    void deadlinePassed();
    // What carries a response from the provider back to this connection, if it still exists.
    LocalHTTPProviderResponseWriter::Completion responseCompletion();

    // Hands the first result of the connection to the provider; later ones are ignored.
    void writeProviderResponse(LocalHTTPRequestResult result);
    // Writes the first response that arrives, with its request identifier, under the write deadline;
    // later ones are dropped.
    void writeResponse(HTTPResponse response);
    // Writes what is left of the response, waiting for room as needed.
    void writeOutgoing();
    // Hands the end of the write to didWriteResponse, on the loop's next turn.
    void finishWriting(const asio::error_code& error);
    // Closes, or lingers while the client may still be sending, once the response is out.
    void didWriteResponse(const asio::error_code& error);
    // Closes a connection chosen to make room for a newer one.
    void evict();
    // The connection is over: deadline cancelled, no response any more, spool file deleted, budgets
    // and the connection's count given back, socket closed.
    void close();

    // The lockout key: the client's address, or "unknown".
    std::string clientKey() const;
    // Records httpRequestRejected with the reason.
    void recordRejected(std::string_view reason, InfrastructureEventSeverity severity) const;

    int descriptor_;
    asio::ip::tcp protocol_;
    asio::ip::tcp::socket socket_;  // not open until the descriptor is registered with the loop
    std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration_;
    std::shared_ptr<LocalHTTPServerResponseState> responseState_ = std::make_shared<LocalHTTPServerResponseState>();
    std::optional<std::string> clientAddress_;
    // Counted by the registry from admission until closed (or evicted, which the registry notes).
    LocalHTTPServerConnectionRegistry::Entry connectionEntry_;
    bool admitted_ = false;

    LocalHTTPRequestParser parser_;
    bool parserStopped_ = false;
    bool requestComplete_ = false;

    // Both set once the head is read. The request holds the head, and the body once it is complete,
    // until it goes to the provider.
    std::optional<HTTPRequest> request_;
    std::optional<LocalHTTPResponseContext> responseContext_;
    LocalHTTPRequestBodyAccumulator bodyAccumulator_;
    // What the body may take, from the head on: the server's limit and request deadline, or the
    // narrower ones of the head filter.
    std::int64_t bodyLimitBytes_;
    std::chrono::steady_clock::time_point bodyDueAt_;
    std::chrono::steady_clock::time_point lastBodyDataAt_;
    LocalHTTPRequestBodyPace bodyPace_;
    std::int64_t declaredBodyBytes_ = -1;
    bool receivingBody_ = false;

    // The method and target of the request with the provider, for the time-out's record.
    std::string providerMethod_;
    std::string providerTarget_;
    bool providerTimeoutArmed_ = false;
    bool answeredAtOnce_ = false;  // the provider answered on this loop, and its response is on the way

    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point deadlineAt_;
    asio::steady_timer deadline_;
    bool deadlineWaiting_ = false;
    bool deadlineArmed_ = false;  // any deadline at all, since the start
    std::chrono::steady_clock::time_point writeDueAt_;
    bool writing_ = false;
    bool readPending_ = false;
    bool lingering_ = false;
    bool closed_ = false;

    std::string_view unsentInterim_;  // the part of "100 Continue" the socket did not take
    std::string outgoingHead_;
    std::string outgoingBody_;
    HTTPBody outgoingFileBody_;
    std::size_t outgoingWritten_ = 0;  // of head, body and file body together
};

} // namespace zephrin
