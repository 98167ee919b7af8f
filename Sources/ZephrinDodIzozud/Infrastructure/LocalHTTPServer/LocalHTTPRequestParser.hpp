// llhttp over the bytes of one connection: collects the first request's head (method, target, HTTP
// version, header lines) within the head limits, then reports the body's chunk sizes, the body bytes
// and the end of the request to its delegate, and stops there, so nothing after the first request is
// ever parsed. Head bytes are drawn from the server's head budget while the head is held. Only
// HTTP/1.0 and 1.1 are accepted. Belongs to one connection; not safe to share across threads.
// Non-copyable: llhttp points back at the parser.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestHead.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerByteBudget.hpp"

#include <llhttp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zephrin {

class LocalHTTPRequestParser {
public:
    struct Limits {
        std::size_t maximumHeadBytes = 0;   // request line and header lines together
        std::size_t maximumHeaderCount = 0;
    };

    // Receives the parts of the request, in order, during parse().
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The head is complete (trailers are never reported); it is handed over.
        virtual void parsedHead(LocalHTTPRequestHead head) = 0;
        // A chunk of a chunked body announces chunkLength bytes.
        virtual void parsedChunkHeader(std::uint64_t chunkLength) = 0;
        virtual void parsedBody(std::string_view bytes) = 0;
        virtual void parsedEnd() = 0;
    };

    enum class Outcome {
        needsMore,        // the request is not complete yet
        complete,         // the first request ended; later bytes are not looked at
        malformed,        // not HTTP/1.x, or beyond the head limits
        headBudgetSpent,  // the head would take more than the server's head budget has left
    };

    // Without a budget the head limits alone bound the head.
    LocalHTTPRequestParser(Limits limits, std::shared_ptr<LocalHTTPServerByteBudget> headBudget, Delegate& delegate);
    LocalHTTPRequestParser(const LocalHTTPRequestParser&) = delete;
    LocalHTTPRequestParser& operator=(const LocalHTTPRequestParser&) = delete;

    // Parses the next bytes. Once it has given anything but needsMore, it parses nothing more and
    // gives that same outcome again.
    Outcome parse(std::string_view bytes);

    // Gives the head's bytes back to the budget: the head is gone.
    void releaseHead() { headReservation_.reset(); }

private:
    struct Callbacks;

    // Counts head bytes; false once the head is beyond the limits or the budget.
    bool countHeadBytes(std::size_t length);

    const Limits limits_;
    Delegate& delegate_;
    llhttp_t parser_{};
    Outcome outcome_ = Outcome::needsMore;
    LocalHTTPRequestHead head_;
    std::string headerField_;
    std::string headerValue_;
    bool headComplete_ = false;
    std::size_t headBytes_ = 0;
    bool headBudgetSpent_ = false;
    LocalHTTPServerByteReservation headReservation_;
};

} // namespace zephrin
