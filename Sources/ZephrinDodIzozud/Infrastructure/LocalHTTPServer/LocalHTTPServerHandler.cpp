#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerHandler.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPResponseWriter.hpp"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace zephrin {

namespace {

constexpr std::string_view unknownClientKey = "unknown";

std::string_view trimmedTrailingWhitespace(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

LocalHTTPServerHandler& handlerOf(llhttp_t* parser) { return *static_cast<LocalHTTPServerHandler*>(parser->data); }

using SteadyTime = std::chrono::steady_clock::time_point;

// from + milliseconds, saturating at the clock's end instead of overflowing.
SteadyTime deadlineAfter(SteadyTime from, std::int64_t milliseconds) {
    const std::chrono::nanoseconds delay = saturatingNanoseconds(milliseconds);
    if (delay >= SteadyTime::max() - from) return SteadyTime::max();
    return from + delay;
}

} // namespace

// llhttp's callbacks, forwarding to the handler stored in the parser's data pointer.
struct LocalHTTPServerHandler::ParserCallbacks {
    static int onMethod(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = handlerOf(parser);
        if (!self.countHeadBytes(length)) return -1;
        self.headInProgress_.method.append(at, length);
        return 0;
    }

    static int onURL(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = handlerOf(parser);
        if (!self.countHeadBytes(length)) return -1;
        self.headInProgress_.target.append(at, length);
        return 0;
    }

    static int onHeaderField(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = handlerOf(parser);
        if (self.headComplete_) return 0;  // trailers are ignored
        if (!self.countHeadBytes(length)) return -1;
        self.headerField_.append(at, length);
        return 0;
    }

    static int onHeaderValue(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = handlerOf(parser);
        if (self.headComplete_) return 0;
        if (!self.countHeadBytes(length)) return -1;
        self.headerValue_.append(at, length);
        return 0;
    }

    static int onHeaderValueComplete(llhttp_t* parser) {
        auto& self = handlerOf(parser);
        if (self.headComplete_) return 0;
        if (self.headInProgress_.headers.size() >= self.configuration_->maximumRequestHeaderCount) return -1;
        // Moved, cut and shrunk: a value that arrived in many reads keeps no spare capacity.
        std::string value = std::move(self.headerValue_);
        value.resize(trimmedTrailingWhitespace(value).size());
        value.shrink_to_fit();
        self.headInProgress_.headers.emplace_back(std::move(self.headerField_), std::move(value));
        self.headerField_.clear();
        self.headerValue_.clear();
        return 0;
    }

    static int onHeadersComplete(llhttp_t* parser) {
        auto& self = handlerOf(parser);
        // Only HTTP/1.0 and 1.1 are spoken; an HTTP/0.9 line would otherwise get an HTTP/0.9 reply.
        if (llhttp_get_http_major(parser) != 1 || llhttp_get_http_minor(parser) > 1) return -1;
        self.headComplete_ = true;
        self.headInProgress_.versionMajor = llhttp_get_http_major(parser);
        self.headInProgress_.versionMinor = llhttp_get_http_minor(parser);
        const auto flags = self.responseState_->flags();
        if (!flags.didRespond && !flags.isProcessingResponse) self.handleHead();
        return 0;
    }

    static int onChunkHeader(llhttp_t* parser) {
        auto& self = handlerOf(parser);
        const auto flags = self.responseState_->flags();
        if (!flags.didRespond && !flags.isProcessingResponse) self.handleChunkHeader(parser->content_length);
        return 0;
    }

    static int onBody(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = handlerOf(parser);
        const auto flags = self.responseState_->flags();
        if (!flags.didRespond && !flags.isProcessingResponse) self.handleBody(at, length);
        return 0;
    }

    static int onMessageComplete(llhttp_t* parser) {
        auto& self = handlerOf(parser);
        const auto flags = self.responseState_->flags();
        if (!flags.didRespond && !flags.isProcessingResponse) self.handleEnd();
        // One request per connection: whatever follows is held back, never parsed.
        return HPE_PAUSED;
    }

    static const llhttp_settings_t& settings() {
        static const llhttp_settings_t settings = [] {
            llhttp_settings_t value;
            llhttp_settings_init(&value);
            value.on_method = onMethod;
            value.on_url = onURL;
            value.on_header_field = onHeaderField;
            value.on_header_value = onHeaderValue;
            value.on_header_value_complete = onHeaderValueComplete;
            value.on_headers_complete = onHeadersComplete;
            value.on_chunk_header = onChunkHeader;
            value.on_body = onBody;
            value.on_message_complete = onMessageComplete;
            return value;
        }();
        return settings;
    }
};

LocalHTTPServerHandler::LocalHTTPServerHandler(asio::ip::tcp::socket socket,
                                               std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration)
    : socket_(std::move(socket)), configuration_(std::move(configuration)), bodyAccumulator_(configuration_->spoolBudget),
      deadline_(socket_.get_executor()) {
    llhttp_init(&parser_, HTTP_REQUEST, &ParserCallbacks::settings());
    parser_.data = this;
    headReservation_ = LocalHTTPServerByteReservation(configuration_->headBudget);
}

LocalHTTPServerHandler::~LocalHTTPServerHandler() {
    if (connectionTicket_) configuration_->connections->remove(*connectionTicket_);
}

bool LocalHTTPServerHandler::admit() {
    clientAddress_ = LocalHTTPRequestContextMapper::clientAddress(socket_);
    // The eviction only hands the close to the connection's own loop; a connection gone by then is
    // left alone.
    auto evict = [weak = weak_from_this(), executor = socket_.get_executor()] {
        asio::post(executor, [weak] {
            if (const auto self = weak.lock()) self->evict();
        });
    };
    std::uint64_t ticket = 0;
    using Admission = LocalHTTPServerConnectionRegistry::Admission;
    switch (configuration_->connections->admit(clientKey(), std::move(evict), ticket)) {
    case Admission::admitted: break;
    case Admission::admittedByEviction: break;
    case Admission::refusedForClient:
        recordRejected("client-connection-limit", InfrastructureEventSeverity::warning);
        return false;
    case Admission::refusedForServer:
        recordRejected("server-connection-limit", InfrastructureEventSeverity::warning);
        return false;
    }
    connectionTicket_ = ticket;
    return true;
}

void LocalHTTPServerHandler::start() {
    startedAt_ = std::chrono::steady_clock::now();
    armDeadline(deadlineAfter(startedAt_, std::min(configuration_->requestHeadTimeoutMilliseconds, configuration_->requestTimeoutMilliseconds)));
    readMore();
}

void LocalHTTPServerHandler::readMore() {
    socket_.async_read_some(asio::buffer(readBuffer_), [self = shared_from_this()](const asio::error_code& error, std::size_t length) {
        self->didRead(error, length);
    });
}

void LocalHTTPServerHandler::didRead(const asio::error_code& error, std::size_t length) {
    if (closed_) return;
    if (error) {
        // End of input (a half-close included), a reset or a failed read: the connection is over.
        close();
        return;
    }
    if (!lingering_) consume(readBuffer_.data(), length);
    if (!closed_) readMore();
}

void LocalHTTPServerHandler::consume(const char* data, std::size_t length) {
    if (parserStopped_ || responseState_->didRespond()) return;
    const llhttp_errno_t status = llhttp_execute(&parser_, data, length);
    if (status == HPE_OK) return;
    parserStopped_ = true;
    if (status == HPE_PAUSED || status == HPE_PAUSED_UPGRADE) {
        requestComplete_ = true;
        return;
    }
    handleParserError();
}

bool LocalHTTPServerHandler::countHeadBytes(std::size_t length) {
    headBytes_ += length;
    if (headBytes_ > configuration_->maximumRequestHeadBytes) return false;
    if (headReservation_.growTo(headBytes_)) return true;
    headBudgetSpent_ = true;
    return false;
}

std::string LocalHTTPServerHandler::clientKey() const { return clientAddress_.value_or(std::string(unknownClientKey)); }

void LocalHTTPServerHandler::recordRejected(std::string_view reason, InfrastructureEventSeverity severity) const {
    configuration_->support.record(InfrastructureEventName::httpRequestRejected, InfrastructureEventCategory::http, severity,
                                   {{"reason", std::string(reason)}});
}

void LocalHTTPServerHandler::handleHead() {
    if (connectionTicket_) configuration_->connections->markBusy(*connectionTicket_);
    const std::int64_t declaredLength = LocalHTTPRequestContextMapper::declaredContentLength(headInProgress_.headers);
    const bool plainlyFramed = LocalHTTPRequestContextMapper::hasOnlyChunkedTransferCoding(headInProgress_.headers);
    const int versionMajor = headInProgress_.versionMajor, versionMinor = headInProgress_.versionMinor;
    // Moved, not copied: a head may be a megabyte, and the parser's copy is not needed any more.
    request_ = LocalHTTPRequestContextMapper::requestFromHead(std::exchange(headInProgress_, {}), clientAddress_);
    std::string().swap(headerField_);
    std::string().swap(headerValue_);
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
    if (declaredLength > configuration_->requestBodyLimitBytes) {
        recordRejected("declared-body-too-large", InfrastructureEventSeverity::warning);
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::requestTooLarge)));
        return;
    }
    try {
        if (declaredLength <= configuration_->bodyStoragePolicy.memoryThresholdBytes)
            bodyAccumulator_.startInMemory(declaredLength);
        else
            bodyAccumulator_.startFileBackedStorage(configuration_->bodyStoragePolicy, declaredLength);
    } catch (...) {
        failBodyStorage("declared-body-too-large");
    }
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
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(configuration_->requestBodyLimitBytes, 0));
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
    if (total > configuration_->requestBodyLimitBytes) {
        recordRejected("body-too-large", InfrastructureEventSeverity::warning);
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::requestTooLarge)));
        return;
    }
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

void LocalHTTPServerHandler::handleParserError() {
    if (headBudgetSpent_) {
        recordRejected("head-budget-exhausted", InfrastructureEventSeverity::warning);
        writeProviderResponse(makeServerBusyError());
        return;
    }
    // Answered here, without the provider: there is no request to route.
    writeResponse(HTTPResponse{400, "text/plain; charset=utf-8", "", {}});
    recordRejected("http-parser-error", InfrastructureEventSeverity::warning);
}

void LocalHTTPServerHandler::armDeadline(std::chrono::steady_clock::time_point deadline) {
    deadline_.expires_at(deadline);
    deadline_.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        if (error) return;
        if (const auto self = weak.lock()) self->deadlinePassed();
    });
}

void LocalHTTPServerHandler::deadlinePassed() {
    const auto now = std::chrono::steady_clock::now();
    // A wait that was already due when the deadline moved still completes; only the latest counts.
    if (closed_ || now < deadline_.expiry()) return;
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
    if (flags.didRespond || flags.isProcessingResponse) return;
    const SteadyTime requestDeadline = deadlineAfter(startedAt_, configuration_->requestTimeoutMilliseconds);
    if (now < requestDeadline) {
        armDeadline(requestDeadline);
        return;
    }
    recordRejected("request-body-timeout", InfrastructureEventSeverity::warning);
    writeProviderResponse(makeRequestTimedOutError());
}

void LocalHTTPServerHandler::writeProviderResponse(LocalHTTPRequestResult result) {
    if (!responseState_->markProcessing()) return;
    const std::weak_ptr<LocalHTTPServerHandler> weak = weak_from_this();
    configuration_->providerResponseWriter.write(std::move(result), responseState_,
                                                 LocalHTTPConnectionContext{socket_.get_executor(), weak},
                                                 [weak](HTTPResponse response) {
                                                     if (const auto self = weak.lock()) self->writeResponse(std::move(response));
                                                 });
}

void LocalHTTPServerHandler::writeResponse(HTTPResponse response) {
    if (closed_ || !responseState_->markResponded()) return;
    response = LocalHTTPRequestContextMapper::responseWithCorrelationHeader(std::move(response), responseContext_);
    if (response.statusCode == 401) configuration_->rateLimiter->recordAuthFailure(clientKey(), configuration_->now());
    // Nothing more of this request is read, so its spool file and head can go before the response is out.
    bodyAccumulator_.cleanup();
    request_.reset();
    headReservation_.reset();
    LocalHTTPResponseParts parts = LocalHTTPResponseWriter::makeParts(std::move(response), responseContext_);
    outgoingHead_ = LocalHTTPResponseWriter::serializedHead(parts.head);
    outgoingBody_ = std::move(parts.body);
    // A client has a base time plus a time per byte at the slowest rate allowed to take the response.
    const std::int64_t bytes = static_cast<std::int64_t>(outgoingHead_.size() + outgoingBody_.size());
    const std::int64_t rate = std::max<std::int64_t>(configuration_->minimumResponseBytesPerSecond, 1);
    const std::int64_t allowance = bytes / rate * 1000;
    const std::int64_t base = configuration_->responseWriteTimeoutMilliseconds;
    writing_ = true;
    armDeadline(deadlineAfter(std::chrono::steady_clock::now(),
                              base > std::numeric_limits<std::int64_t>::max() - allowance ? base : base + allowance));
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(outgoingHead_), asio::buffer(outgoingBody_)};
    asio::async_write(socket_, buffers, [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        self->didWriteResponse(error);
    });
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
    // once when nothing waits; one still sending (a refused upload) gets our end of output, and its
    // connection is drained until its own end of input or a short linger.
    asio::error_code pendingError;
    if (requestComplete_ && socket_.available(pendingError) == 0 && !pendingError) {
        close();
        return;
    }
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    lingering_ = true;
    armDeadline(deadlineAfter(std::chrono::steady_clock::now(), configuration_->closeLingerMilliseconds));
}

void LocalHTTPServerHandler::evict() {
    if (closed_) return;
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
    headReservation_.reset();
    if (connectionTicket_) configuration_->connections->remove(*std::exchange(connectionTicket_, std::nullopt));
    asio::error_code ignored;
    socket_.close(ignored);
}

} // namespace zephrin
