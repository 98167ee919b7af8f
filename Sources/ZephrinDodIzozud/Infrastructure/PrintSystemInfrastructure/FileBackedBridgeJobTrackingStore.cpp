#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"

namespace zephrin {
namespace fs = std::filesystem;

fs::path FileBackedBridgeJobTrackingStore::defaultStorageURL(const ServiceDirectories& directories) {
    return directories.dataDirectory / fileName;
}

FileBackedBridgeJobTrackingStore::FileBackedBridgeJobTrackingStore(fs::path storageURL, InfrastructureSupport support)
    : file_(std::move(storageURL), std::move(support)) {}

std::map<std::string, TrackedBridgeJob> FileBackedBridgeJobTrackingStore::loadTrackedJobs(std::chrono::system_clock::time_point now,
                                                                                         double maximumVisibleSeconds) {
    std::map<std::string, TrackedBridgeJob> stored;
    try {
        stored = file_.readRecords<TrackedBridgeJob>(&TrackedBridgeJob::fromJSON);
    } catch (const std::exception&) {
        // The load returns no jobs, and the flag makes the next save retry the set-aside first.
        // That save throws if the retry fails, so the file is never overwritten.
        mustSetAsideBeforeSave_ = true;
        return {};
    }
    // Jobs submitted before now minus maximumVisibleSeconds are dropped. For example, with 3600
    // seconds at 10:00:00, a job from 08:59:59 is dropped and one from 09:00:00 is kept.
    const auto cutoff = now - std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(maximumVisibleSeconds));
    std::map<std::string, TrackedBridgeJob> jobs;
    for (auto& [key, job] : stored)
        if (job.submittedAt >= cutoff) jobs.insert_or_assign(job.trackingKey(), std::move(job));
    return jobs;
}

void FileBackedBridgeJobTrackingStore::saveTrackedJobs(const std::map<std::string, TrackedBridgeJob>& jobs) {
    if (mustSetAsideBeforeSave_) {
        file_.setAside();
        mustSetAsideBeforeSave_ = false;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, job] : jobs) object[key] = job.toJSON();
    file_.write(object);
}

} // namespace zephrin
