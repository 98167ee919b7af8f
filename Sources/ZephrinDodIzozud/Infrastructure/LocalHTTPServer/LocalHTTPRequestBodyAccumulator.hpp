// The body of one request while it arrives: in memory while small, in a private spool file once it
// passes the storage policy's threshold. Spooled bytes are drawn from the server's spool budget, and
// given back when the file is gone: at cleanup(), or, for a body taken over, when its mapping is
// released. The spool file is deleted by cleanup(), which the connection runs on every path that ends
// a request. Belongs to one connection; not safe to share across threads. Non-copyable: it owns the
// spool file.
#pragma once

#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPBody.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyStoragePolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerByteBudget.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

// Thrown when the spool budget cannot hold a body's bytes.
class LocalHTTPSpoolBudgetExhausted : public std::runtime_error {
public:
    LocalHTTPSpoolBudgetExhausted() : std::runtime_error("the request body spool budget is spent") {}
};

class LocalHTTPRequestBodyAccumulator {
public:
    static constexpr std::string_view spoolFolderName = "ZephrinDodIzozudHTTPBody";
    static constexpr std::string_view spoolFileExtension = ".body";

    // Without a budget, spooling is bounded by the body limit alone.
    explicit LocalHTTPRequestBodyAccumulator(std::shared_ptr<LocalHTTPServerByteBudget> spoolBudget = nullptr)
        : spoolReservation_(std::move(spoolBudget)) {}
    ~LocalHTTPRequestBodyAccumulator() { cleanup(); }
    LocalHTTPRequestBodyAccumulator(const LocalHTTPRequestBodyAccumulator&) = delete;
    LocalHTTPRequestBodyAccumulator& operator=(const LocalHTTPRequestBodyAccumulator&) = delete;

    // Closes and deletes the spool file (errors ignored), gives its bytes back to the budget, drops
    // the in-memory bytes and the count.
    void cleanup();

    // Counts the spool bytes of the body to come against the share of owner (the client that sends
    // it); none counts them against no share. Requires: no spool file is open.
    void setSpoolOwner(std::string owner) { spoolReservation_.setOwner(std::move(owner)); }

    // Starts an empty in-memory body with room for capacity bytes (none reserved when not positive).
    void startInMemory(std::int64_t capacity);
    // Appends bytes to the in-memory body, starting one sized to them when there is none.
    void appendInMemory(std::string_view bytes);

    // Reserves expectedBytes of the spool budget, then creates the spool folder and a new spool file
    // for writing; throws LocalHTTPSpoolBudgetExhausted when the budget cannot give them, and
    // UserTemporaryDirectoryError, std::system_error or what the policy's folder function throws when
    // the folder or the file cannot be made.
    void startFileBackedStorage(const LocalHTTPRequestBodyStoragePolicy& policy, std::int64_t expectedBytes = 0);
    // Writes bytes to the spool file, first starting it and moving the in-memory bytes into it when
    // none is open; throws LocalHTTPSpoolBudgetExhausted when the budget cannot hold them, and
    // std::system_error on a file error.
    void appendToFileBackedStorage(std::string_view bytes, const LocalHTTPRequestBodyStoragePolicy& policy);

    // Hands the whole body over: the spool file mapped read-only (holding its share of the spool
    // budget until the mapping is released), the in-memory bytes, or an empty body. Throws
    // std::system_error when the spool file cannot be read back.
    HTTPBody takeBody();

    bool hasSpoolFile() const { return bodyFileURL_.has_value(); }
    const std::optional<std::filesystem::path>& bodyFileURL() const { return bodyFileURL_; }
    std::int64_t bodyByteCount() const { return bodyByteCount_; }
    void setBodyByteCount(std::int64_t count) { bodyByteCount_ = count; }

private:
    void writeToFile(std::string_view bytes);

    std::optional<std::string> bodyBuffer_;
    std::optional<std::filesystem::path> bodyFileURL_;
    UniqueFileDescriptor bodyFileHandle_;
    std::int64_t bodyByteCount_ = 0;
    std::int64_t bytesInFile_ = 0;
    LocalHTTPServerByteReservation spoolReservation_;
};

} // namespace zephrin
