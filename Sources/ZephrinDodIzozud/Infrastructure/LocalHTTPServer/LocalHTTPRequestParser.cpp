/*
 * Drives llhttp over one connection's bytes. llhttp_execute calls the static Callbacks, which find
 * this parser through llhttp's data pointer. Method, target and header pieces are appended,
 * because one piece may span several parse calls. Each piece is first counted against the head
 * limits and the head budget's reservation. At headers-complete the head is handed to the delegate
 * and the header buffers are freed. Chunk sizes and body bytes are then forwarded, and
 * message-complete pauses llhttp so that parse reports complete once. A callback returning -1
 * makes llhttp fail. parse then reports malformed, or headBudgetSpent when the budget was the
 * cause.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestParser.hpp"

#include <utility>

namespace zephrin {

namespace {

// Only trailing spaces and tabs are cut; anything at the front of a value is kept.
std::string_view trimmedTrailingWhitespace(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

} // namespace

// llhttp's callbacks, forwarding to the parser stored in llhttp's data pointer.
struct LocalHTTPRequestParser::Callbacks {
    // data is set in the constructor, and the parser cannot be copied, so this pointer always
    // names the live parser.
    static LocalHTTPRequestParser& parserOf(llhttp_t* parser) { return *static_cast<LocalHTTPRequestParser*>(parser->data); }

    static int onMethod(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = parserOf(parser);
        if (!self.countHeadBytes(length)) return -1;
        self.head_.method.append(at, length);
        return 0;
    }

    static int onURL(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = parserOf(parser);
        if (!self.countHeadBytes(length)) return -1;
        self.head_.target.append(at, length);
        return 0;
    }

    static int onHeaderField(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = parserOf(parser);
        // After the head, header callbacks carry the trailers of a chunked body. They are neither
        // counted nor stored.
        if (self.headComplete_) return 0;  // trailers are ignored
        if (!self.countHeadBytes(length)) return -1;
        self.headerField_.append(at, length);
        return 0;
    }

    static int onHeaderValue(llhttp_t* parser, const char* at, std::size_t length) {
        auto& self = parserOf(parser);
        if (self.headComplete_) return 0;
        if (!self.countHeadBytes(length)) return -1;
        self.headerValue_.append(at, length);
        return 0;
    }

    static int onHeaderValueComplete(llhttp_t* parser) {
        auto& self = parserOf(parser);
        if (self.headComplete_) return 0;
        // The count is checked before the value is stored. With maximumHeaderCount 100, the 101st
        // complete value fails the parse.
        if (self.head_.headers.size() >= self.limits_.maximumHeaderCount) return -1;
        // Moved, cut and shrunk: a value that arrived in many reads keeps no spare capacity.
        std::string value = std::move(self.headerValue_);
        value.resize(trimmedTrailingWhitespace(value).size());
        value.shrink_to_fit();
        self.head_.headers.emplace_back(std::move(self.headerField_), std::move(value));
        self.headerField_.clear();
        self.headerValue_.clear();
        return 0;
    }

    static int onHeadersComplete(llhttp_t* parser) {
        auto& self = parserOf(parser);
        // Only HTTP/1.0 and 1.1 are spoken; an HTTP/0.9 line would otherwise get an HTTP/0.9 reply.
        if (llhttp_get_http_major(parser) != 1 || llhttp_get_http_minor(parser) > 1) return -1;
        self.headComplete_ = true;
        self.head_.versionMajor = llhttp_get_http_major(parser);
        self.head_.versionMinor = llhttp_get_http_minor(parser);
        // Swapping with empty strings releases the buffers' capacity, which clear() alone would
        // keep.
        std::string().swap(self.headerField_);
        std::string().swap(self.headerValue_);
        // exchange leaves head_ empty, so the delegate owns the only copy of the head.
        self.delegate_.parsedHead(std::exchange(self.head_, {}));
        return 0;
    }

    static int onChunkHeader(llhttp_t* parser) {
        // At a chunk header, llhttp's content_length holds the size that chunk announces.
        parserOf(parser).delegate_.parsedChunkHeader(parser->content_length);
        return 0;
    }

    static int onBody(llhttp_t* parser, const char* at, std::size_t length) {
        parserOf(parser).delegate_.parsedBody(std::string_view(at, length));
        return 0;
    }

    static int onMessageComplete(llhttp_t* parser) {
        parserOf(parser).delegate_.parsedEnd();
        // One request per connection: whatever follows is held back, never parsed.
        return HPE_PAUSED;
    }

    static const llhttp_settings_t& settings() {
        // A function-local static is built once and then shared by every parser, whatever the
        // thread.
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

LocalHTTPRequestParser::LocalHTTPRequestParser(Limits limits, std::shared_ptr<LocalHTTPServerByteBudget> headBudget, Delegate& delegate)
    : limits_(limits), delegate_(delegate), headReservation_(std::move(headBudget)) {
    llhttp_init(&parser_, HTTP_REQUEST, &Callbacks::settings());
    parser_.data = this;
}

LocalHTTPRequestParser::Outcome LocalHTTPRequestParser::parse(std::string_view bytes) {
    // Outcomes other than needsMore are sticky. Later bytes are not fed to llhttp, including those
    // held back by the pause.
    if (outcome_ != Outcome::needsMore) return outcome_;
    const llhttp_errno_t status = llhttp_execute(&parser_, bytes.data(), bytes.size());
    // HPE_OK means every byte was taken and the request has not ended yet.
    if (status == HPE_OK) return outcome_;
    if (status == HPE_PAUSED || status == HPE_PAUSED_UPGRADE)
        outcome_ = Outcome::complete;
    else
        outcome_ = headBudgetSpent_ ? Outcome::headBudgetSpent : Outcome::malformed;
    return outcome_;
}

bool LocalHTTPRequestParser::countHeadBytes(std::size_t length) {
    // The total is cumulative over the whole head. For example, with a limit of 8192 and 8000
    // bytes so far, a 300-byte piece makes 8300 and fails. The limit is checked first, so that
    // case reports malformed rather than headBudgetSpent.
    headBytes_ += length;
    if (headBytes_ > limits_.maximumHeadBytes) return false;
    // The reservation grows to the new total. Only when the budget refuses is headBudgetSpent_
    // set.
    if (headReservation_.growTo(headBytes_)) return true;
    headBudgetSpent_ = true;
    return false;
}

} // namespace zephrin
