// The job tracker's store over the file "recent-jobs.json" in the service's data folder: a JSON object
// from job key to the TrackedBridgeJob form, times in seconds since 2001-01-01 UTC, written whole and
// atomically. A job that does not decode is skipped with a diagnostic and the others are kept; a file
// that cannot be read at all is set aside before the first save, never overwritten.
//
// Called only under the job tracker's lock; the one flag it keeps is atomic, so it is also safe from
// any thread.
#pragma once

#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/JSONStateFile.hpp"

#include <atomic>
#include <filesystem>
#include <string_view>

namespace zephrin {

class FileBackedBridgeJobTrackingStore final : public BridgeJobTrackingStore {
public:
    static constexpr std::string_view fileName = "recent-jobs.json";

    // "recent-jobs.json" in the service's data folder.
    static std::filesystem::path defaultStorageURL(const ServiceDirectories& directories);

    explicit FileBackedBridgeJobTrackingStore(std::filesystem::path storageURL, InfrastructureSupport support = InfrastructureSupport::noop());

    std::map<std::string, TrackedBridgeJob> loadTrackedJobs(std::chrono::system_clock::time_point now, double maximumVisibleSeconds) override;
    // Throws AtomicFileError when the file cannot be written (or an unreadable one set aside first).
    void saveTrackedJobs(const std::map<std::string, TrackedBridgeJob>& jobs) override;

private:
    const JSONStateFile file_;
    // Set when the file could be neither read nor set aside at loading: it must go before a save.
    std::atomic<bool> mustSetAsideBeforeSave_ = false;
};

} // namespace zephrin
