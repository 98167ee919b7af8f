// A loopback client that sends one request declaring a large body and then the body itself, chunk
// by chunk, while watching for a reply, as an uploader that the server should turn away would: it
// tells whether the reply came at the head (before the body) and how long after the head it came.
// Also the byte count of the files under a folder, for watching a spool folder while such clients
// run. Blocking; every call is independent and safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace zephrin::testing {

struct LargeBodyRequest {
    // The request line and header lines, each ending in "\r\n", without Content-Length.
    std::string head;
    std::int64_t declaredBodyBytes = 0;
    // At most this many body bytes are sent before only the reply is awaited.
    std::int64_t maximumBytesToSend = 0;
    // The loopback address the client connects from ("127.0.0.x"); empty for the system's choice.
    std::string sourceAddress;
    // How long the reply may take after the head was sent.
    std::chrono::milliseconds replyLimit{10000};
};

struct LargeBodyOutcome {
    // The reply's status; 0 when none came within the limit or the connection broke before one.
    int statusCode = 0;
    // Body bytes the server's side took before the reply was seen.
    std::int64_t bodyBytesSent = 0;
    // From the head's last byte sent to the reply's first byte read.
    std::chrono::steady_clock::duration replyAfter{};
};

// Sends request to 127.0.0.1:port. Throws std::runtime_error when it cannot connect.
LargeBodyOutcome sendLargeBody(std::uint16_t port, const LargeBodyRequest& request);

// The bytes of every regular file under folder, counting files that vanish while they are counted
// as empty; 0 when the folder does not exist.
std::uintmax_t regularFileBytes(const std::filesystem::path& folder);

// The largest regularFileBytes of a folder, sampled every millisecond on a thread of its own from
// construction until stop (or destruction). Not copyable; stop from the owning thread.
class FolderWatcher {
public:
    explicit FolderWatcher(std::filesystem::path folder);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Stops sampling (once) and returns the peak.
    std::uintmax_t stop();

private:
    void watch();

    std::filesystem::path folder_;
    std::atomic<bool> stopped_ = false;
    std::atomic<std::uintmax_t> peak_ = 0;
    std::thread thread_;
};

} // namespace zephrin::testing
