// Where a request body is kept while it arrives: in memory up to a threshold, beyond it in a spool
// file under the folder that spoolDirectory gives. A plain value; safe to share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace zephrin {

struct LocalHTTPRequestBodyStoragePolicy {
    static constexpr std::int64_t productionMemoryThresholdBytes = 524288;

    std::int64_t memoryThresholdBytes = productionMemoryThresholdBytes;
    // Called anew for every spool file; may throw when no private folder can be had.
    std::function<std::filesystem::path()> spoolDirectory;

    // 512 KiB in memory; spool files in the per-user temporary folder, never in a shared one, so
    // another user of the machine cannot read a phone's photos.
    static LocalHTTPRequestBodyStoragePolicy production();
};

} // namespace zephrin
