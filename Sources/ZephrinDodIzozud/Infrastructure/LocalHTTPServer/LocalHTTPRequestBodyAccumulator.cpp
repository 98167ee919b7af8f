/*
 * Gathers a request body in memory or in a spool file and hands it over as an HTTPBody. The
 * connection appends in memory until it chooses to spool. appendToFileBackedStorage then opens the
 * file and moves the buffered bytes into it on first use. Each write to the file first grows
 * spoolReservation_ to cover the file's new total size. takeBody ends the accumulation, and
 * cleanup releases the file name, buffer, count and any reservation still held here.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyAccumulator.hpp"

#include "ZephrinBridgeShared/Support/UUID.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace zephrin {
namespace fs = std::filesystem;

LocalHTTPRequestBodyStoragePolicy LocalHTTPRequestBodyStoragePolicy::production() {
    // The spool directory is a function, so it is resolved each time spooling starts, not when the
    // policy is built.
    return LocalHTTPRequestBodyStoragePolicy{productionMemoryThresholdBytes, [] { return userTemporaryDirectory(); }};
}

void LocalHTTPRequestBodyAccumulator::cleanup() {
    // The descriptor is closed before the name is removed. A body already taken keeps its data
    // through its own mapping.
    bodyFileHandle_.reset();
    if (bodyFileURL_) {
        std::error_code ignored;
        fs::remove(*bodyFileURL_, ignored);
        bodyFileURL_.reset();
    }
    bodyBuffer_.reset();
    bodyByteCount_ = 0;
    bytesInFile_ = 0;
    // After takeBody, the held bytes have moved into the body's keep-alive, so resetting here
    // returns only what this accumulator still holds.
    spoolReservation_.reset();
}

void LocalHTTPRequestBodyAccumulator::startInMemory(std::int64_t capacity) {
    bodyBuffer_.emplace();
    // A capacity that is zero or negative leaves an empty string with its default capacity.
    if (capacity > 0) bodyBuffer_->reserve(static_cast<std::size_t>(capacity));
}

void LocalHTTPRequestBodyAccumulator::appendInMemory(std::string_view bytes) {
    if (!bodyBuffer_) startInMemory(static_cast<std::int64_t>(bytes.size()));
    bodyBuffer_->append(bytes);
}

void LocalHTTPRequestBodyAccumulator::startFileBackedStorage(const LocalHTTPRequestBodyStoragePolicy& policy,
                                                             std::int64_t expectedBytes) {
    // A negative expectedBytes counts as 0. The budget is checked before anything touches the
    // disk, so a full budget creates no folder or file.
    if (!spoolReservation_.growTo(static_cast<std::uint64_t>(std::max<std::int64_t>(expectedBytes, 0))))
        throw LocalHTTPSpoolBudgetExhausted();
    const fs::path folder = ensurePrivateDirectory(policy.spoolDirectory() / spoolFolderName);
    PrivateTemporaryFile file =
        createPrivateFile(folder, UUID::random().uppercaseString() + std::string(spoolFileExtension));
    bodyFileURL_ = file.path;
    bodyFileHandle_ = std::move(file.descriptor);
    bytesInFile_ = 0;
}

void LocalHTTPRequestBodyAccumulator::appendToFileBackedStorage(std::string_view bytes, const LocalHTTPRequestBodyStoragePolicy& policy) {
    if (!bodyFileHandle_.isOpen()) {
        // This reserves nothing extra here. The buffered bytes are written first, keeping their
        // order before the new bytes, and each write reserves its own total.
        startFileBackedStorage(policy);
        if (bodyBuffer_) {
            writeToFile(*bodyBuffer_);
            bodyBuffer_.reset();
        }
    }
    writeToFile(bytes);
}

void LocalHTTPRequestBodyAccumulator::writeToFile(std::string_view bytes) {
    // The reservation is the file's total size, not an increment: with 1000 bytes in the file, 500
    // more asks for 1500. A refusal throws before any byte is written.
    if (!spoolReservation_.growTo(static_cast<std::uint64_t>(bytesInFile_) + bytes.size())) throw LocalHTTPSpoolBudgetExhausted();
    while (!bytes.empty()) {
        const ssize_t written = ::write(bodyFileHandle_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried. A short write loops on the remainder, and
            // bytesInFile_ counts only what was written.
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "writing the request body spool file");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        bytesInFile_ += written;
    }
}

HTTPBody LocalHTTPRequestBodyAccumulator::takeBody() {
    if (bodyFileURL_) {
        if (!bodyFileHandle_.isOpen())
            throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "reading the request body spool file");
        // The body keeps the file open, so readers in other processes can be handed it.
        return HTTPBody::mappingFile(std::move(bodyFileHandle_), static_cast<std::size_t>(bytesInFile_),
                                     std::make_shared<LocalHTTPServerByteReservation>(spoolReservation_.takeHeld()));
    }
    if (!bodyBuffer_) return HTTPBody();
    // The buffer's string moves into the body. The optional is then reset, so the accumulator no
    // longer holds a buffer.
    HTTPBody body(std::move(*bodyBuffer_));
    bodyBuffer_.reset();
    return body;
}

} // namespace zephrin
