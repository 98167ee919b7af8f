#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerHandler.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPResponseWriter.hpp"

#include <asio/write.hpp>

namespace zephrin {

namespace {

constexpr std::string_view unknownClientKey = "unknown";

std::string_view trimmedTrailingWhitespace(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

LocalHTTPServerHandler& handlerOf(llhttp_t* parser) { return *static_cast<LocalHTTPServerHandler*>(parser->data); }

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
        self.headInProgress_.headers.emplace_back(std::move(self.headerField_),
                                                  std::string(trimmedTrailingWhitespace(self.headerValue_)));
        self.headerField_.clear();
        self.headerValue_.clear();
        return 0;
    }

    static int onHeadersComplete(llhttp_t* parser) {
        auto& self = handlerOf(parser);
        self.headComplete_ = true;
        self.headInProgress_.versionMajor = llhttp_get_http_major(parser);
        self.headInProgress_.versionMinor = llhttp_get_http_minor(parser);
        const auto flags = self.responseState_->flags();
        if (!flags.didRespond && !flags.isProcessingResponse) self.handleHead();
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
            value.on_body = onBody;
            value.on_message_complete = onMessageComplete;
            return value;
        }();
        return settings;
    }
};

LocalHTTPServerHandler::LocalHTTPServerHandler(asio::ip::tcp::socket socket,
                                               std::shared_ptr<const LocalHTTPServerHandlerConfiguration> configuration)
    : socket_(std::move(socket)), configuration_(std::move(configuration)), requestTimeout_(socket_.get_executor()),
      closeLinger_(socket_.get_executor()) {
    llhttp_init(&parser_, HTTP_REQUEST, &ParserCallbacks::settings());
    parser_.data = this;
}

void LocalHTTPServerHandler::start() {
    clientAddress_ = LocalHTTPRequestContextMapper::clientAddress(socket_);
    requestTimeout_.expires_after(saturatingNanoseconds(configuration_->requestTimeoutMilliseconds));
    requestTimeout_.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        if (error) return;
        if (const auto self = weak.lock()) self->requestTimeoutFired();
    });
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
    return headBytes_ <= configuration_->maximumRequestHeadBytes;
}

std::string LocalHTTPServerHandler::clientKey() const { return clientAddress_.value_or(std::string(unknownClientKey)); }

void LocalHTTPServerHandler::recordRejected(std::string_view reason, InfrastructureEventSeverity severity) const {
    configuration_->support.record(InfrastructureEventName::httpRequestRejected, InfrastructureEventCategory::http, severity,
                                   {{"reason", std::string(reason)}});
}

void LocalHTTPServerHandler::handleHead() {
    const std::int64_t declaredLength = LocalHTTPRequestContextMapper::declaredContentLength(headInProgress_.headers);
    const int versionMajor = headInProgress_.versionMajor, versionMinor = headInProgress_.versionMinor;
    // Moved, not copied: a head may be a megabyte, and the parser's copy is not needed any more.
    request_ = LocalHTTPRequestContextMapper::requestFromHead(std::exchange(headInProgress_, {}), clientAddress_);
    std::string().swap(headerField_);
    std::string().swap(headerValue_);
    responseContext_ = LocalHTTPRequestContextMapper::responseContext(*request_, versionMajor, versionMinor);
    bodyAccumulator_.cleanup();
    bodyAccumulator_.setBodyByteCount(0);
    if (refuseLockedOutClient() || refuseByHeadFilter()) return;
    try {
        if (declaredLength > configuration_->requestBodyLimitBytes) throw BridgeError(BridgeError::Case::requestTooLarge);
        if (declaredLength <= configuration_->bodyStoragePolicy.memoryThresholdBytes)
            bodyAccumulator_.startInMemory(declaredLength);
        else
            bodyAccumulator_.startFileBackedStorage(configuration_->bodyStoragePolicy);
    } catch (...) {
        recordRejected("declared-body-too-large", InfrastructureEventSeverity::warning);
        writeProviderResponse(std::current_exception());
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

void LocalHTTPServerHandler::handleBody(const char* data, std::size_t length) {
    if (!request_) {
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::invalidRequest)));
        return;
    }
    try {
        const std::int64_t total = bodyAccumulator_.bodyByteCount() + static_cast<std::int64_t>(length);
        if (total > configuration_->requestBodyLimitBytes) throw BridgeError(BridgeError::Case::requestTooLarge);
        bodyAccumulator_.setBodyByteCount(total);
        const std::string_view chunk(data, length);
        if (!bodyAccumulator_.hasSpoolFile() && total <= configuration_->bodyStoragePolicy.memoryThresholdBytes)
            bodyAccumulator_.appendInMemory(chunk);
        else
            bodyAccumulator_.appendToFileBackedStorage(chunk, configuration_->bodyStoragePolicy);
    } catch (...) {
        recordRejected("body-too-large", InfrastructureEventSeverity::warning);
        writeProviderResponse(std::current_exception());
    }
}

void LocalHTTPServerHandler::handleEnd() {
    if (!request_) {
        writeProviderResponse(std::make_exception_ptr(BridgeError(BridgeError::Case::invalidRequest)));
        return;
    }
    requestTimeout_.cancel();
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
    // Answered here, without the provider: there is no request to route.
    writeResponse(HTTPResponse{400, "text/plain; charset=utf-8", "", {}});
    recordRejected("http-parser-error", InfrastructureEventSeverity::warning);
}

void LocalHTTPServerHandler::requestTimeoutFired() {
    if (closed_ || responseState_->didRespond()) return;
    if (!responseContext_) {
        close();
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
    requestTimeout_.cancel();
    // Nothing more of this request is read, so its spool file can go before the response is out.
    bodyAccumulator_.cleanup();
    LocalHTTPResponseParts parts = LocalHTTPResponseWriter::makeParts(std::move(response), responseContext_);
    outgoingHead_ = LocalHTTPResponseWriter::serializedHead(parts.head);
    outgoingBody_ = std::move(parts.body);
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(outgoingHead_), asio::buffer(outgoingBody_)};
    asio::async_write(socket_, buffers, [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        self->didWriteResponse(error);
    });
}

void LocalHTTPServerHandler::didWriteResponse(const asio::error_code& error) {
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
    closeLinger_.expires_after(saturatingNanoseconds(configuration_->closeLingerMilliseconds));
    closeLinger_.async_wait([weak = weak_from_this()](const asio::error_code& timerError) {
        if (timerError) return;
        if (const auto self = weak.lock()) self->close();
    });
}

void LocalHTTPServerHandler::close() {
    if (closed_) return;
    closed_ = true;
    requestTimeout_.cancel();
    closeLinger_.cancel();
    responseState_->markResponded();
    bodyAccumulator_.cleanup();
    asio::error_code ignored;
    socket_.close(ignored);
}

} // namespace zephrin
