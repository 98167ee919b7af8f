#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerHandler.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPResponseWriter.hpp"

#include <asio/post.hpp>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <utility>

namespace zephrin {

namespace {

constexpr std::string_view unknownClientKey = "unknown";

using SteadyTime = std::chrono::steady_clock::time_point;

// from + milliseconds, saturating at the clock's end instead of overflowing.
SteadyTime deadlineAfter(SteadyTime from, std::int64_t milliseconds) {
    const std::chrono::nanoseconds delay = saturatingNanoseconds(milliseconds);
    if (delay >= SteadyTime::max() - from) return SteadyTime::max();
    return from + delay;
}

// The bytes of one read. Every read is parsed (and what is kept, copied) before the loop goes on, so
// one buffer serves all the connections of a loop thread; keeping it out of the handler keeps each
// connection's allocation small, which spares malloc the trimming and consolidating of large blocks.
// Not zeroed: only the bytes read are ever looked at.
std::span<char> loopReadBuffer() {
    constexpr std::size_t size = 32768;
    thread_local const std::unique_ptr<char[]> buffer(new char[size]);
    return {buffer.get(), size};
}

} // namespace

LocalHTTPServerHandler::LocalHTTPServerHandler(asio::io_context& loop, int descriptor, asio::ip::tcp protocol,
                                               std::optional<std::string> clientAddress,
                                               std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration)
    : descriptor_(descriptor), protocol_(protocol), socket_(loop), configuration_(std::move(configuration)), clientAddress_(std::move(clientAddress)),
      parser_({configuration_->maximumRequestHeadBytes, configuration_->maximumRequestHeaderCount}, configuration_->headBudget, *this),
      bodyAccumulator_(configuration_->spoolBudget), bodyLimitBytes_(configuration_->requestBodyLimitBytes),
      deadline_(socket_.get_executor()) {}

LocalHTTPServerHandler::~LocalHTTPServerHandler() {
    if (admitted_) configuration_->connections->remove(connectionEntry_);
    // Once registered the socket owns the descriptor.
    if (!socket_.is_open() && descriptor_ >= 0) ::close(descriptor_);
}

bool LocalHTTPServerHandler::admit() {
    // The eviction only hands the close to the connection's own loop; a connection gone by then is
    // left alone. The weak pointer alone fits in the function without an allocation.
    auto evict = [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        asio::post(self->socket_.get_executor(), [weak] {
            if (const auto self = weak.lock()) self->evict();
        });
    };
    using Admission = LocalHTTPServerConnectionRegistry::Admission;
    switch (configuration_->connections->admit(clientKey(), std::move(evict), connectionEntry_)) {
    case Admission::admitted: break;
    case Admission::admittedByEviction: break;
    case Admission::refusedForClient:
        recordRejected("client-connection-limit", InfrastructureEventSeverity::warning);
        return false;
    case Admission::refusedForServer:
        recordRejected("server-connection-limit", InfrastructureEventSeverity::warning);
        return false;
    }
    admitted_ = true;
    return true;
}

void LocalHTTPServerHandler::start() {
    startedAt_ = std::chrono::steady_clock::now();
    // The request has usually arrived by the time its connection reaches its loop: it is read at
    // once, and a request answered on the spot then costs no registration with the loop, no wait and
    // no timer. The head deadline is armed with the first wait, counted from now.
    readReady({});
}

asio::error_code LocalHTTPServerHandler::registerWithLoop() {
    asio::error_code error;
    if (!socket_.is_open()) socket_.assign(protocol_, descriptor_, error);
    return error;
}

void LocalHTTPServerHandler::readMore() {
    if (registerWithLoop()) {
        close();
        return;
    }
    if (!deadlineArmed_)
        armDeadline(deadlineAfter(startedAt_, std::min(configuration_->requestHeadTimeoutMilliseconds, configuration_->requestTimeoutMilliseconds)));
    readPending_ = true;
    socket_.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& error) {
        self->readPending_ = false;
        self->readReady(error);
    });
}

void LocalHTTPServerHandler::readReady(const asio::error_code& error) {
    if (closed_) return;
    // The socket is non-blocking from accept on; one read per readiness, as the wait is edge-armed
    // again each time.
    const std::span<char> buffer = loopReadBuffer();
    const ssize_t length = error ? -1 : ::recv(descriptor_, buffer.data(), buffer.size(), 0);
    if (length < 0 && !error && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        readMore();
        return;
    }
    if (length <= 0) {
        // End of input (a half-close included), a reset or a failed read: the connection is over.
        close();
        return;
    }
    didRead(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

void LocalHTTPServerHandler::didRead(std::string_view bytes) {
    if (receivingBody_) {
        // Any byte counts as the body's progress: a chunk's size line is part of it too.
        lastBodyDataAt_ = std::chrono::steady_clock::now();
        armDeadline(bodyDeadline());
    }
    if (!lingering_) consume(bytes);
    // A request answered on the spot needs nothing more from its client: its response is on the way.
    // Every other connection keeps a read waiting (which also keeps it alive): one with a provider
    // is watched for its client going away, a closing one is drained, an incomplete request read on.
    if (!closed_ && !readPending_ && (!requestComplete_ || !answeredAtOnce_ || lingering_)) readMore();
}

void LocalHTTPServerHandler::consume(std::string_view bytes) {
    if (parserStopped_ || responseState_->didRespond()) return;
    const LocalHTTPRequestParser::Outcome outcome = parser_.parse(bytes);
    if (outcome == LocalHTTPRequestParser::Outcome::needsMore) return;
    parserStopped_ = true;
    if (outcome == LocalHTTPRequestParser::Outcome::complete) {
        requestComplete_ = true;
        return;
    }
    handleParserError(outcome);
}

bool LocalHTTPServerHandler::isAwaitingRequest() const {
    const auto flags = responseState_->flags();
    return !flags.didRespond && !flags.isProcessingResponse;
}

void LocalHTTPServerHandler::parsedHead(LocalHTTPRequestHead head) {
    if (isAwaitingRequest()) handleHead(std::move(head));
}

void LocalHTTPServerHandler::parsedChunkHeader(std::uint64_t chunkLength) {
    if (isAwaitingRequest()) handleChunkHeader(chunkLength);
}

void LocalHTTPServerHandler::parsedBody(std::string_view bytes) {
    if (isAwaitingRequest()) handleBody(bytes.data(), bytes.size());
}

void LocalHTTPServerHandler::parsedEnd() {
    if (isAwaitingRequest()) handleEnd();
}

std::string LocalHTTPServerHandler::clientKey() const { return clientAddress_.value_or(std::string(unknownClientKey)); }

void LocalHTTPServerHandler::recordRejected(std::string_view reason, InfrastructureEventSeverity severity) const {
    configuration_->support.record(InfrastructureEventName::httpRequestRejected, InfrastructureEventCategory::http, severity,
                                   {{"reason", std::string(reason)}});
}

void LocalHTTPServerHandler::handleHead(LocalHTTPRequestHead head) {
    connectionEntry_.markBusy();
    const std::int64_t declaredLength = LocalHTTPRequestContextMapper::declaredContentLength(head.headers);
    const bool plainlyFramed = LocalHTTPRequestContextMapper::hasOnlyChunkedTransferCoding(head.headers);
    const int versionMajor = head.versionMajor, versionMinor = head.versionMinor;
    // Moved, not copied: a head may be a megabyte.
    request_ = LocalHTTPRequestContextMapper::requestFromHead(std::move(head), clientAddress_);
    responseContext_ = LocalHTTPRequestContextMapper::responseContext(*request_, versionMajor, versionMinor);
    bodyAccumulator_.cleanup();
    bodyAccumulator_.setBodyByteCount(0);
    if (!plainlyFramed) {
        // A body still in another coding (say gzip under chunked) would reach the provider undecoded.
        recordRejected("unsupported-transfer-coding", InfrastructureEventSeverity::warning);
        writeResponse(HTTPResponse{501, "text/plain; charset=utf-8", "", {}});
        return;
    }
    if (refuseLockedOutClient() || refuseByHeadFilter()) return;
    applyBodyAllowance();
    if (declaredLength > bodyLimitBytes_) {
        recordRejected("declared-body-too-large", InfrastructureEventSeverity::warning);
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::requestTooLarge)));
        return;
    }
    const bool isChunked = request_->headers.contains("transfer-encoding");
    declaredBodyBytes_ = isChunked ? -1 : declaredLength;
    try {
        if (isChunked || declaredLength > configuration_->bodyStoragePolicy.memoryThresholdBytes)
            bodyAccumulator_.setSpoolOwner(spoolOwner());
        if (declaredLength <= configuration_->bodyStoragePolicy.memoryThresholdBytes)
            bodyAccumulator_.startInMemory(declaredLength);
        else
            bodyAccumulator_.startFileBackedStorage(configuration_->bodyStoragePolicy, declaredLength);
    } catch (...) {
        failBodyStorage("declared-body-too-large");
        return;
    }
    if (declaredLength > 0 || isChunked) startReceivingBody();
    if (expectsContinue(versionMajor, versionMinor, declaredLength)) askForBody();
}

void LocalHTTPServerHandler::applyBodyAllowance() {
    bodyLimitBytes_ = configuration_->requestBodyLimitBytes;
    bodyDueAt_ = deadlineAfter(startedAt_, configuration_->requestTimeoutMilliseconds);
    const auto& allowanceFor = configuration_->headFilter.bodyAllowance;
    if (!allowanceFor) return;
    std::optional<LocalHTTPRequestBodyAllowance> allowance;
    try {
        allowance = allowanceFor(*request_);
    } catch (...) {
        return;
    }
    if (!allowance) return;
    bodyLimitBytes_ = std::min(bodyLimitBytes_, allowance->maximumBytes);
    bodyDueAt_ = std::min(bodyDueAt_, deadlineAfter(std::chrono::steady_clock::now(), allowance->timeoutMilliseconds));
}

void LocalHTTPServerHandler::startReceivingBody() {
    const auto now = std::chrono::steady_clock::now();
    lastBodyDataAt_ = now;
    bodyPace_ = configuration_->bodyPace;
    bodyPace_.start(now, declaredBodyBytes_);
    receivingBody_ = true;
    armDeadline(bodyDeadline());
    connectionEntry_.markReceivingBody(now);
}

void LocalHTTPServerHandler::stopReceivingBody() {
    if (!receivingBody_) return;
    receivingBody_ = false;
    connectionEntry_.markBusy();
}

std::chrono::steady_clock::time_point LocalHTTPServerHandler::bodyDeadline() const {
    const SteadyTime idleDue = deadlineAfter(lastBodyDataAt_, configuration_->requestBodyIdleTimeoutMilliseconds);
    return std::min({bodyDueAt_, idleDue, bodyPace_.windowEnd()});
}

std::string LocalHTTPServerHandler::spoolOwner() const {
    if (const auto& ownerOf = configuration_->headFilter.spoolOwner) {
        try {
            if (const std::optional<std::string> owner = ownerOf(*request_)) return "client " + *owner;
        } catch (...) {
        }
    }
    return "address " + clientKey();
}

void LocalHTTPServerHandler::cutBody(std::string_view reason) {
    recordRejected(reason, InfrastructureEventSeverity::warning);
    // Nothing more of the body is read: its spool bytes are free for others before the reply is out.
    bodyAccumulator_.cleanup();
    writeProviderResponse(makeRequestTimedOutError());
}

bool LocalHTTPServerHandler::expectsContinue(int versionMajor, int versionMinor, std::int64_t declaredLength) const {
    if (versionMajor < 1 || (versionMajor == 1 && versionMinor < 1)) return false;
    const auto expectation = request_->headers.find("expect");
    if (expectation == request_->headers.end() || !equalsIgnoringASCIICase(expectation->second, "100-continue")) return false;
    return declaredLength > 0 || request_->headers.contains("transfer-encoding");
}

void LocalHTTPServerHandler::askForBody() {
    constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // Nothing has been written to the connection yet, so its send buffer takes these few bytes at
    // once; should it not, the rest goes out ahead of the final response.
    const ssize_t sent = ::send(descriptor_, interim.data(), interim.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    const std::size_t written = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (written < interim.size()) unsentInterim_ = interim.substr(written);
}

bool LocalHTTPServerHandler::refuseLockedOutClient() {
    const std::string client = clientKey();
    if (!configuration_->rateLimiter->shouldReject(client, configuration_->now())) return false;
    configuration_->support.record(InfrastructureEventName::httpRateLimited, InfrastructureEventCategory::http,
                                   InfrastructureEventSeverity::warning, {{"client", client}});
    writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::rateLimited)));
    return true;
}

bool LocalHTTPServerHandler::refuseByHeadFilter() {
    const auto& screen = configuration_->headFilter.screen;
    if (!screen) return false;
    std::optional<HTTPResponse> refusal;
    try {
        refusal = screen(*request_);
    } catch (...) {
        writeProviderResponse(std::current_exception());
        return true;
    }
    if (!refusal) return false;
    writeResponse(std::move(*refusal));
    return true;
}

void LocalHTTPServerHandler::handleChunkHeader(std::uint64_t chunkLength) {
    if (!request_) return;
    // Refused on the size line, not after the client has sent the bytes or stalled before them.
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(bodyLimitBytes_, 0));
    const auto received = static_cast<std::uint64_t>(bodyAccumulator_.bodyByteCount());
    if (chunkLength <= limit - std::min(limit, received)) return;
    recordRejected("body-too-large", InfrastructureEventSeverity::warning);
    writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::requestTooLarge)));
}

void LocalHTTPServerHandler::handleBody(const char* data, std::size_t length) {
    if (!request_) {
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::invalidRequest)));
        return;
    }
    const std::int64_t total = bodyAccumulator_.bodyByteCount() + static_cast<std::int64_t>(length);
    if (total > bodyLimitBytes_) {
        recordRejected("body-too-large", InfrastructureEventSeverity::warning);
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::requestTooLarge)));
        return;
    }
    connectionEntry_.setReceivedBytes(static_cast<std::uint64_t>(total));
    try {
        bodyAccumulator_.setBodyByteCount(total);
        const std::string_view chunk(data, length);
        if (!bodyAccumulator_.hasSpoolFile() && total <= configuration_->bodyStoragePolicy.memoryThresholdBytes)
            bodyAccumulator_.appendInMemory(chunk);
        else
            bodyAccumulator_.appendToFileBackedStorage(chunk, configuration_->bodyStoragePolicy);
    } catch (...) {
        failBodyStorage("body-too-large");
    }
}

void LocalHTTPServerHandler::failBodyStorage(std::string_view reason) {
    try {
        throw;
    } catch (const LocalHTTPSpoolBudgetExhausted&) {
        recordRejected("spool-budget-exhausted", InfrastructureEventSeverity::warning);
        writeProviderResponse(makeServerBusyError());
    } catch (...) {
        recordRejected(reason, InfrastructureEventSeverity::warning);
        writeProviderResponse(std::current_exception());
    }
}

void LocalHTTPServerHandler::handleEnd() {
    if (!request_) {
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::invalidRequest)));
        return;
    }
    stopReceivingBody();
    // Checked again: the lockout may have begun while the body arrived.
    if (refuseLockedOutClient()) return;
    try {
        request_->body = bodyAccumulator_.takeBody();
    } catch (...) {
        recordRejected("body-spool-read-failed", InfrastructureEventSeverity::error);
        writeProviderResponse(std::current_exception());
        return;
    }
    bodyAccumulator_.cleanup();
    HTTPRequest request = std::move(*request_);
    request_.reset();
    writeProviderResponse(std::move(request));
}

void LocalHTTPServerHandler::handleParserError(LocalHTTPRequestParser::Outcome outcome) {
    if (outcome == LocalHTTPRequestParser::Outcome::headBudgetSpent) {
        recordRejected("head-budget-exhausted", InfrastructureEventSeverity::warning);
        writeProviderResponse(makeServerBusyError());
        return;
    }
    // Answered here, without the provider: there is no request to route.
    writeResponse(HTTPResponse{400, "text/plain; charset=utf-8", "", {}});
    recordRejected("http-parser-error", InfrastructureEventSeverity::warning);
}

void LocalHTTPServerHandler::armDeadline(std::chrono::steady_clock::time_point deadline) {
    deadlineArmed_ = true;
    deadlineAt_ = deadline;
    if (deadlineWaiting_ && deadline_.expiry() <= deadline) return;
    // Cancels the wait that is pending, if any; its handler then sees operation_aborted.
    deadline_.expires_at(deadline);
    deadlineWaiting_ = true;
    deadline_.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        if (error) return;
        if (const auto self = weak.lock()) {
            self->deadlineWaiting_ = false;
            self->deadlinePassed();
        }
    });
}

void LocalHTTPServerHandler::deadlinePassed() {
    if (closed_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < deadlineAt_) {
        // The deadline moved later while the timer waited for an earlier one.
        armDeadline(deadlineAt_);
        return;
    }
    if (writing_) {
        // The client does not read its response: its buffers are let go rather than held for it.
        recordRejected("response-write-timeout", InfrastructureEventSeverity::warning);
        close();
        return;
    }
    if (lingering_ || !responseContext_) {
        // Done, or no head in time (nothing to answer): closed without a word.
        close();
        return;
    }
    const auto flags = responseState_->flags();
    if (flags.didRespond) return;
    if (flags.isProcessingResponse) {
        // Without the provider's time-out (a full pool's reply is on its way) there is nothing to do.
        if (!providerTimeoutArmed_) return;
        configuration_->providerResponseWriter.writeTimeoutResponse(providerMethod_, providerTarget_, responseState_,
                                                                    LocalHTTPConnectionContext{socket_.get_executor(), weak_from_this()},
                                                                    responseCompletion());
        return;
    }
    if (receivingBody_ && now >= bodyPace_.windowEnd() && !bodyPace_.keptPace(now, bodyAccumulator_.bodyByteCount())) {
        cutBody("request-body-too-slow");
        return;
    }
    const SteadyTime due = receivingBody_ ? bodyDeadline() : deadlineAfter(startedAt_, configuration_->requestTimeoutMilliseconds);
    if (now < due) {
        armDeadline(due);
        return;
    }
    // The pace's window has moved on, so a body's deadline here is its idle time-out or its last.
    const bool stalled = receivingBody_ && due < bodyDueAt_;
    cutBody(stalled ? "request-body-stalled" : "request-body-timeout");
}

LocalHTTPProviderResponseWriter::Completion LocalHTTPServerHandler::responseCompletion() {
    return [weak = weak_from_this()](HTTPResponse response) {
        if (const auto self = weak.lock()) self->writeResponse(std::move(response));
    };
}

void LocalHTTPServerHandler::writeProviderResponse(LocalHTTPRequestResult result) {
    if (!responseState_->markProcessing()) return;
    stopReceivingBody();
    if (const auto* request = std::get_if<HTTPRequest>(&result)) {
        providerMethod_ = request->method;
        providerTarget_ = request->path;
    }
    using Dispatch = LocalHTTPProviderResponseWriter::Dispatch;
    const Dispatch dispatch = configuration_->providerResponseWriter.write(
        std::move(result), responseState_, LocalHTTPConnectionContext{socket_.get_executor(), weak_from_this()}, responseCompletion());
    providerTimeoutArmed_ = dispatch == Dispatch::pooled;
    answeredAtOnce_ = dispatch == Dispatch::answered;
    if (providerTimeoutArmed_)
        armDeadline(deadlineAfter(std::chrono::steady_clock::now(), configuration_->providerResponseWriter.timeoutMilliseconds()));
}

void LocalHTTPServerHandler::writeResponse(HTTPResponse response) {
    if (closed_ || !responseState_->markResponded()) return;
    stopReceivingBody();
    response = LocalHTTPRequestContextMapper::responseWithCorrelationHeader(std::move(response), responseContext_);
    if (response.statusCode == 401) configuration_->rateLimiter->recordAuthFailure(clientKey(), configuration_->now());
    // Nothing more of this request is read, so its spool file and head can go before the response is out.
    bodyAccumulator_.cleanup();
    request_.reset();
    parser_.releaseHead();
    LocalHTTPResponseParts parts = LocalHTTPResponseWriter::makeParts(std::move(response), responseContext_);
    outgoingHead_ = std::string(unsentInterim_) + LocalHTTPResponseWriter::serializedHead(parts.head);
    outgoingBody_ = std::move(parts.body);
    outgoingFileBody_ = std::move(parts.fileBody);
    // A client has a base time plus a time per byte at the slowest rate allowed to take the response.
    const std::int64_t bytes = static_cast<std::int64_t>(outgoingHead_.size() + outgoingBody_.size() + outgoingFileBody_.size());
    const std::int64_t rate = std::max<std::int64_t>(configuration_->minimumResponseBytesPerSecond, 1);
    const std::int64_t allowance = bytes / rate * 1000;
    const std::int64_t base = configuration_->responseWriteTimeoutMilliseconds;
    writing_ = true;
    writeDueAt_ = deadlineAfter(std::chrono::steady_clock::now(), base > std::numeric_limits<std::int64_t>::max() - allowance ? base : base + allowance);
    // A response that goes out in one write needs no timer; one that has to wait for room gets it
    // then, counted from now. A timer already running is moved at once (which costs nothing), so
    // that an earlier deadline cannot end the write.
    if (deadlineWaiting_) armDeadline(writeDueAt_);
    outgoingWritten_ = 0;
    writeOutgoing();
}

void LocalHTTPServerHandler::writeOutgoing() {
    const int descriptor = descriptor_;
    for (;;) {
        // What is still unsent of the head, the body and the file body, in that order.
        const std::array<std::string_view, 3> segments{outgoingHead_, outgoingBody_,
                                                       std::string_view(outgoingFileBody_.data(), outgoingFileBody_.size())};
        std::array<iovec, 3> parts{};
        std::size_t count = 0;
        std::size_t skipped = outgoingWritten_;
        for (const std::string_view segment : segments) {
            const std::size_t done = std::min(skipped, segment.size());
            skipped -= done;
            if (done < segment.size()) parts[count++] = {const_cast<char*>(segment.data() + done), segment.size() - done};
        }
        if (count == 0) return finishWriting({});
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(descriptor, &message, MSG_NOSIGNAL);
        if (sent >= 0) {
            outgoingWritten_ += static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return finishWriting(asio::error_code(errno, asio::system_category()));
        if (const asio::error_code error = registerWithLoop()) return finishWriting(error);
        if (!deadlineWaiting_ || deadlineAt_ != writeDueAt_) armDeadline(writeDueAt_);
        socket_.async_wait(asio::socket_base::wait_write, [self = shared_from_this()](const asio::error_code& error) {
            if (error || self->closed_)
                self->didWriteResponse(error);
            else
                self->writeOutgoing();
        });
        return;
    }
}

void LocalHTTPServerHandler::finishWriting(const asio::error_code& error) {
    // Always later, never inside the call that wrote: that may be the parser's, which must not see
    // the connection close under it.
    asio::post(socket_.get_executor(), [self = shared_from_this(), error] { self->didWriteResponse(error); });
}

void LocalHTTPServerHandler::didWriteResponse(const asio::error_code& error) {
    writing_ = false;
    if (closed_) return;
    if (error) {
        close();
        return;
    }
    // Closing while unread bytes wait would reset the connection and could destroy the response before
    // the client reads it. A client whose request was read whole sends no more, so it is closed at
    // once when nothing waits; one still sending (a refused upload, or bytes after a request answered
    // on the spot, which may have come after its last read) gets our end of output, and its connection
    // is drained until its own end of input or a short linger.
    int pending = 0;
    if (requestComplete_ && ::ioctl(descriptor_, FIONREAD, &pending) == 0 && pending == 0) {
        close();
        return;
    }
    ::shutdown(descriptor_, SHUT_WR);
    lingering_ = true;
    if (!readPending_) readMore();
    armDeadline(deadlineAfter(std::chrono::steady_clock::now(), configuration_->closeLingerMilliseconds));
}

void LocalHTTPServerHandler::evict() {
    // A request that became complete since it was chosen is let through: room was made all the same.
    if (closed_ || !isAwaitingRequest()) return;
    recordRejected("connection-evicted", InfrastructureEventSeverity::warning);
    close();
}

void LocalHTTPServerHandler::close() {
    if (closed_) return;
    closed_ = true;
    deadline_.cancel();
    responseState_->markResponded();
    bodyAccumulator_.cleanup();
    request_.reset();
    parser_.releaseHead();
    if (std::exchange(admitted_, false)) configuration_->connections->remove(connectionEntry_);
    if (socket_.is_open()) {
        asio::error_code ignored;
        socket_.close(ignored);
    } else if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = -1;
}

} // namespace zephrin
