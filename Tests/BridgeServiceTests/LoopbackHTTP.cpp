#include "LoopbackHTTP.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/StandardStreams.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace zephrin::testing {
namespace {

// A connected socket that closes itself.
class Connection {
public:
    explicit Connection(std::uint16_t port) : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (descriptor_ < 0) throw std::runtime_error("no socket");
        // A reply may wait for CUPS and filters; a dead service must still not hang the test.
        const timeval limit{120, 0};
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("nothing listens on port " + std::to_string(port));
    }
    ~Connection() { ::close(descriptor_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

} // namespace

// Keys are lower-cased when the reply is parsed, so a lookup by "Content-Length" finds nothing;
// callers must pass the lower-case name.
std::optional<std::string> LoopbackHTTPResponse::header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

LoopbackHTTPResponse loopbackRequest(std::uint16_t port, std::string_view method, std::string_view target,
                                     const std::vector<std::string>& headers, std::string_view body) {
    Connection connection(port);
    std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const std::string& header : headers) request += header + "\r\n";
    // Connection: close makes the service end the connection after its reply, which is what ends
    // the read loop below; an empty body still sends Content-Length: 0.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    request += body;
    if (!writeAll(connection.descriptor(), request)) throw std::runtime_error("the service closed the connection");

    std::string raw;
    char buffer[65536];
    // Stops when read returns 0 at close or -1 on error, including the 120-second receive timeout;
    // whatever arrived by then is parsed.
    for (ssize_t count; (count = ::read(connection.descriptor(), buffer, sizeof buffer)) > 0;) raw.append(buffer, static_cast<std::size_t>(count));

    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (!raw.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) throw std::runtime_error("no HTTP reply: " + raw);
    LoopbackHTTPResponse response;
    // The three characters after "HTTP/1.1 " are the code: "HTTP/1.1 503 Service Unavailable"
    // gives 503.
    response.statusCode = std::stoi(raw.substr(9, 3));
    // Header lines start after the status line; each step takes one line up to its CRLF and stops
    // at the blank line that headEnd marks.
    std::size_t lineStart = raw.find("\r\n") + 2;
    while (lineStart < headEnd) {
        const std::size_t lineEnd = raw.find("\r\n", lineStart);
        const std::string line = raw.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are dropped; a repeated header name keeps its last value, and a
            // line without a colon is skipped.
            value.erase(0, value.find_first_not_of(' '));
            response.headers[asciiLowercased(line.substr(0, colon))] = value;
        }
        lineStart = lineEnd + 2;
    }
    response.body = raw.substr(headEnd + 4);
    // A reply with no content-length header is taken as whatever came before close.
    if (const auto length = response.header("content-length"); length && response.body.size() != std::stoul(*length))
        throw std::runtime_error("incomplete reply body: " + raw);
    return response;
}

} // namespace zephrin::testing
