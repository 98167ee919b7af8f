// The PPD files of CUPS queues: a queue's PPD fetched from the scheduler into a temporary file that is
// deleted when its owner goes away, and the localized options of a PPD file. The only door to the PPD API
// of libcups, which is deprecated in libcups 2.4. ZRTemporaryPPDFile is move-only and not shared across
// threads; the free function keeps no state and is safe from any thread.
#pragma once

#include <cups/cups.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

class ZRTemporaryPPDFile {
public:
    // Fetches the queue's PPD over the open connection; none when CUPS gives no PPD for the queue.
    static std::optional<ZRTemporaryPPDFile> fetch(http_t* http, const std::string& queueName);

    ZRTemporaryPPDFile(ZRTemporaryPPDFile&& other) noexcept;
    ZRTemporaryPPDFile& operator=(ZRTemporaryPPDFile&& other) noexcept;
    ZRTemporaryPPDFile(const ZRTemporaryPPDFile&) = delete;
    ZRTemporaryPPDFile& operator=(const ZRTemporaryPPDFile&) = delete;
    ~ZRTemporaryPPDFile();

    const std::filesystem::path& path() const { return path_; }
    // The whole file; none when it cannot be read.
    std::optional<std::string> text() const;

private:
    explicit ZRTemporaryPPDFile(std::filesystem::path path);
    void remove() noexcept;

    std::filesystem::path path_;
};

struct ZRPPDChoice {
    std::string choice;
    std::string text;
    bool marked = false;
};

struct ZRPPDOption {
    std::string keyword;
    std::string defaultChoice;
    std::string text;
    std::vector<ZRPPDChoice> choices;
};

// The options of a PPD file in the file's order, their texts localized by libcups for the process's locale
// and made valid UTF-8; none when libcups cannot parse the file.
std::optional<std::vector<ZRPPDOption>> ZRReadLocalizedPPDOptions(const std::filesystem::path& ppdPath);

} // namespace zephrin
