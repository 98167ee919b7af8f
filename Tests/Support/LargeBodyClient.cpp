/*
 * Sends one request to a loopback server that declares a large body, then streams filler body
 * chunks while polling for a reply, and records the status, the body bytes sent and the delay
 * after the head. connectFrom opens the non-blocking socket. sendAll and readReply wait with poll
 * until a deadline, and statusCodeOf reads the status line. regularFileBytes sums file sizes under
 * a folder. FolderWatcher samples that sum on its own thread and keeps the peak in an atomic until
 * stop joins the thread.
 */
#include "Support/LargeBodyClient.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace zephrin::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Size of each body send; the last send is shortened to what remains of toSend.
constexpr std::size_t chunkBytes = 65536;

// A connected, non-blocking socket to 127.0.0.1:port from sourceAddress. Throws std::runtime_error.
int connectFrom(std::uint16_t port, const std::string& sourceAddress) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) throw std::runtime_error("no socket");
    if (!sourceAddress.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        // Binding before connect fixes the source address; a malformed address or a failed bind
        // closes the descriptor before throwing.
        if (::inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr) != 1 ||
            ::bind(descriptor, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(descriptor);
            throw std::runtime_error("cannot bind to " + sourceAddress);
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    return descriptor;
}

// Milliseconds left until deadline, at least 0.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline becomes 0, so poll returns at once instead of receiving a negative
    // timeout.
    return static_cast<int>(std::max<long long>(left, 0));
}

// Sends all of text, waiting for room; false when the connection breaks or deadline passes.
bool sendAll(int descriptor, std::string_view text, Clock::time_point deadline) {
    while (!text.empty()) {
        const ssize_t sent = ::send(descriptor, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            text.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        // EAGAIN and EINTR fall through to poll, and so does a send of zero bytes.
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd entry{descriptor, POLLOUT, 0};
        if (::poll(&entry, 1, millisecondsUntil(deadline)) <= 0) return false;
    }
    return true;
}

// Reads until the server closes or deadline passes; what was read.
std::string readReply(int descriptor, Clock::time_point deadline) {
    std::string reply;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (count > 0) {
            reply.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        // errno is read only when count is negative; a count of 0 means the peer closed.
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) return reply;
        pollfd entry{descriptor, POLLIN, 0};
        if (::poll(&entry, 1, millisecondsUntil(deadline)) <= 0) return reply;
    }
}

// The status code of a reply's status line; 0 when there is none.
int statusCodeOf(const std::string& reply) {
    // In "HTTP/1.1 404 Not Found" the three digits start at index 9, so at least 12 characters are
    // needed.
    if (!reply.starts_with("HTTP/1.") || reply.size() < 12) return 0;
    try {
        return std::stoi(reply.substr(9, 3));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

LargeBodyOutcome sendLargeBody(std::uint16_t port, const LargeBodyRequest& request) {
    const int descriptor = connectFrom(port, request.sourceAddress);
    LargeBodyOutcome outcome;
    const std::string head = request.head + "Content-Length: " + std::to_string(request.declaredBodyBytes) + "\r\n\r\n";
    // The head gets its own replyLimit deadline; the body's deadline is counted again from
    // headSent.
    if (!sendAll(descriptor, head, Clock::now() + request.replyLimit)) {
        ::close(descriptor);
        return outcome;
    }
    const Clock::time_point headSent = Clock::now();
    const Clock::time_point deadline = headSent + request.replyLimit;
    // Example: 10,000,000 declared with a maximum of 1,000,000 sends 1,000,000 bytes, then only
    // awaits the reply; a toSend of zero or less never sends.
    const std::int64_t toSend = std::min(request.maximumBytesToSend, request.declaredBodyBytes);
    const std::vector<char> chunk(chunkBytes, 'x');
    bool sending = toSend > 0;
    for (;;) {
        // POLLOUT is requested only while sending, so once sending stops the loop just waits for
        // readability until the deadline.
        pollfd entry{descriptor, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&entry, 1, millisecondsUntil(deadline)) <= 0) break;
        // Readability, hangup or error all end the loop; replyAfter is taken before reading, and a
        // reply without a status line gives 0.
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            outcome.replyAfter = Clock::now() - headSent;
            outcome.statusCode = statusCodeOf(readReply(descriptor, deadline));
            break;
        }
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(chunkBytes, toSend - outcome.bodyBytesSent));
        const ssize_t sent = ::send(descriptor, chunk.data(), size, MSG_NOSIGNAL);
        if (sent > 0) outcome.bodyBytesSent += sent;
        else if (errno != EAGAIN && errno != EINTR) sending = false;
        if (outcome.bodyBytesSent >= toSend) sending = false;
    }
    ::close(descriptor);
    return outcome;
}

std::uintmax_t regularFileBytes(const std::filesystem::path& folder) {
    std::error_code error;
    std::uintmax_t total = 0;
    // An iterator error ends the walk silently, so a missing folder yields 0.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) continue;
        const std::uintmax_t size = it->file_size(statError);
        // A file that vanishes between listing and stat adds nothing.
        if (!statError) total += size;
    }
    return total;
}

// thread_ is declared last, so folder_, stopped_ and peak_ are initialized before watch reads
// them.
FolderWatcher::FolderWatcher(std::filesystem::path folder) : folder_(std::move(folder)), thread_([this] { watch(); }) {}

FolderWatcher::~FolderWatcher() { stop(); }

std::uintmax_t FolderWatcher::stop() {
    stopped_ = true;
    // stop may run twice, once explicitly and again from the destructor; joinable skips the second
    // join.
    if (thread_.joinable()) thread_.join();
    return peak_;
}

void FolderWatcher::watch() {
    while (!stopped_) {
        // Only this thread writes peak_ after construction, so the separate load and store lose no
        // larger value.
        peak_ = std::max(peak_.load(), regularFileBytes(folder_));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace zephrin::testing
