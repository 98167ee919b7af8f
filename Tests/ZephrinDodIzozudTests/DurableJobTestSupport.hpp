// Shared pieces of the durable job tests: a clock the test moves, a job tracker that records what it
// is told, and records of a typical accepted job. Safe to share across threads.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracking.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobRecord.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephrin::testing {

// A wall clock that stands still until the test moves it; starts at 2026-03-01T08:00:00Z.
class TestClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    // A count of seconds since the system_clock epoch. now() rebuilds the time point from whole
    // seconds, so the clock never shows a fraction of a second.
    static constexpr std::chrono::seconds start{1772352000};

    TimePoint now() const { return TimePoint(std::chrono::seconds(seconds_.load())); }
    // The atomic add lets one thread move the clock while others read it through now() without a
    // lock.
    void advance(std::chrono::seconds by) { seconds_ += by.count(); }
    // The returned callable captures this, so it must not outlive the clock.
    std::function<TimePoint()> function() {
        return [this] { return now(); };
    }

private:
    // Holds whole seconds. advance(std::chrono::seconds(90)) from start makes now() equal start +
    // 90 s.
    std::atomic<long long> seconds_{start.count()};
};

// Records each call instead of acting on it. tracked() and updates() hand back copies taken under
// mutex_, so tests can read them while other threads keep calling.
class RecordingJobTracker final : public BridgeJobTracking {
public:
    // One update call, kept field for field. Defaulted == lets tests compare whole sequences with
    // EXPECT_EQ.
    struct Update {
        std::string queueName;
        std::string jobID;
        BridgeJobState state;
        std::optional<bool> wasObservedInCUPS;
        friend bool operator==(const Update&, const Update&) = default;
    };

    void track(const BridgeJobTrackingValues& values) override {
        MutexLock lock(mutex_);
        tracked_.push_back(values);
    }
    void update(const std::string& queueName, const std::string& jobID, BridgeJobState state,
                std::optional<bool> wasObservedInCUPS) override {
        MutexLock lock(mutex_);
        updates_.push_back({queueName, jobID, state, wasObservedInCUPS});
    }

    // Returns a copy, so later track calls never change a vector the test already holds.
    std::vector<BridgeJobTrackingValues> tracked() const {
        MutexLock lock(mutex_);
        return tracked_;
    }
    std::vector<Update> updates() const {
        MutexLock lock(mutex_);
        return updates_;
    }

private:
    // Declared mutable so the const getters can lock it.
    mutable Mutex mutex_;
    std::vector<BridgeJobTrackingValues> tracked_ ZEPHRIN_GUARDED_BY(mutex_);
    std::vector<Update> updates_ ZEPHRIN_GUARDED_BY(mutex_);
};

// An accepted image-bundle job of two JPEG pages in folder, created at createdAt.
inline BridgeDurablePrintJobRecord acceptedRecord(const std::string& helperJobID, const std::filesystem::path& folder,
                                                  std::chrono::system_clock::time_point createdAt) {
    // Every field gets a fixed value apart from the IDs derived from helperJobID, the paths under
    // folder and the two timestamps.
    BridgeDurablePrintJobRecord record;
    record.helperJobID = helperJobID;
    record.submissionID = "submission-" + helperJobID;
    record.stagingDirectoryPath = folder.string();
    record.queueName = "Office_Photo";
    // helperJobID needs at least 12 characters: a shorter one makes size() - 12 wrap and substr
    // throw std::out_of_range. For "office-0123456789ab" the name becomes "Holiday
    // [ZR-0123456789ab]".
    record.jobName = "Holiday [ZR-" + helperJobID.substr(helperJobID.size() - 12) + "]";
    record.documents = {{0, (folder / "page-0.jpg").string(), "image/jpeg"}, {1, (folder / "page-1.jpg").string(), "image/jpeg"}};
    record.options = {{"media", "iso_a4_210x297mm"}, {"print-quality", "5"}};
    record.copies = 2;
    record.photoCount = 2;
    record.paperSize = "A4";
    record.paperType = "photo";
    record.printQuality = "high";
    record.usesBorderlessMedia = true;
    record.configVersion = "cfg-7";
    record.payloadBytes = 2048;
    record.payloadFingerprint = "sha256:payload";
    record.validationID = "validation-1";
    record.requestedTicketHash = "sha256:requested";
    record.resolvedTicketHash = "sha256:resolved";
    record.createdAt = createdAt;
    record.updatedAt = createdAt;
    return record;
}

} // namespace zephrin::testing
