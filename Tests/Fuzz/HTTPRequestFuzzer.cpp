// Feeds bytes to the HTTP server's request parser as a connection receives them, in pieces whose
// size the first byte chooses, and handles what it reports as a connection does: the head becomes the
// request and its response context, the body is collected in memory and then in a spool file past a
// small threshold, within a body limit and a spool budget, and the request is answered with a
// response head. Only the documented refusals may end a request early.
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyAccumulator.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestParser.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPResponseWriter.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

using namespace zephrin;

constexpr std::int64_t bodyLimitBytes = 64 * 1024;

const std::filesystem::path& spoolBase() {
    static const std::filesystem::path base = [] {
        char pattern[] = "/tmp/zephrin-http-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return base;
}

class Connection final : public LocalHTTPRequestParser::Delegate {
public:
    Connection()
        : spoolBudget_(std::make_shared<LocalHTTPServerByteBudget>(bodyLimitBytes / 2)), accumulator_(spoolBudget_),
          parser_({4096, 32}, std::make_shared<LocalHTTPServerByteBudget>(2048), *this) {
        policy_.memoryThresholdBytes = 256;
        policy_.spoolDirectory = [] { return spoolBase(); };
    }

    void receive(std::string_view bytes) {
        if (!failed_) parser_.parse(bytes);
    }

    // The response a connection would write for what arrived.
    void answer() {
        if (!request_) return;
        HTTPResponse response{200, "application/octet-stream", request_->body.toString(), {}};
        response = LocalHTTPRequestContextMapper::responseWithCorrelationHeader(std::move(response), context_);
        const LocalHTTPResponseParts parts = LocalHTTPResponseWriter::makeParts(std::move(response), context_);
        if (LocalHTTPResponseWriter::serializedHead(parts.head).empty()) std::abort();
        parser_.releaseHead();
        accumulator_.cleanup();
    }

private:
    void parsedHead(LocalHTTPRequestHead head) override {
        const std::int64_t declared = LocalHTTPRequestContextMapper::declaredContentLength(head.headers);
        LocalHTTPRequestContextMapper::hasOnlyChunkedTransferCoding(head.headers);
        const int major = head.versionMajor, minor = head.versionMinor;
        request_ = LocalHTTPRequestContextMapper::requestFromHead(std::move(head), "192.0.2.1");
        context_ = LocalHTTPRequestContextMapper::responseContext(*request_, major, minor);
        if (declared > bodyLimitBytes) {
            failed_ = true;
            return;
        }
        store([&] {
            if (declared <= policy_.memoryThresholdBytes)
                accumulator_.startInMemory(declared);
            else
                accumulator_.startFileBackedStorage(policy_, declared);
        });
    }

    void parsedChunkHeader(std::uint64_t chunkLength) override {
        if (chunkLength > static_cast<std::uint64_t>(bodyLimitBytes - accumulator_.bodyByteCount())) failed_ = true;
    }

    void parsedBody(std::string_view bytes) override {
        if (failed_ || !request_) return;
        const std::int64_t total = accumulator_.bodyByteCount() + static_cast<std::int64_t>(bytes.size());
        if (total > bodyLimitBytes) {
            failed_ = true;
            return;
        }
        accumulator_.setBodyByteCount(total);
        store([&] {
            if (!accumulator_.hasSpoolFile() && total <= policy_.memoryThresholdBytes)
                accumulator_.appendInMemory(bytes);
            else
                accumulator_.appendToFileBackedStorage(bytes, policy_);
        });
    }

    void parsedEnd() override {
        if (failed_ || !request_) return;
        store([&] { request_->body = accumulator_.takeBody(); });
    }

    // Runs a storage step; a spent budget or a file error ends the request, as it does on a connection.
    template <class Step>
    void store(const Step& step) {
        try {
            step();
        } catch (const LocalHTTPSpoolBudgetExhausted&) {
            failed_ = true;
        } catch (const std::system_error&) {
            failed_ = true;
        } catch (const UserTemporaryDirectoryError&) {
            failed_ = true;
        }
    }

    LocalHTTPRequestBodyStoragePolicy policy_;
    std::shared_ptr<LocalHTTPServerByteBudget> spoolBudget_;
    LocalHTTPRequestBodyAccumulator accumulator_;
    LocalHTTPRequestParser parser_;
    std::optional<HTTPRequest> request_;
    std::optional<LocalHTTPResponseContext> context_;
    bool failed_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t pieceSize = data[0] == 0 ? size : data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Connection connection;
    while (!bytes.empty()) {
        const std::size_t length = std::min(pieceSize, bytes.size());
        connection.receive(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    connection.answer();
    return 0;
}
