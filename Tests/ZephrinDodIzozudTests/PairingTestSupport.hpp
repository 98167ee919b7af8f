// Small doubles for the pairing tests: a clock that moves only when told, a code generator that
// hands out fixed codes, an audit sink that keeps every event, a random source that can be switched
// off, a paired-device file store that counts its reads and writes, and an infrastructure support that keeps
// its events. Not thread-safe
// except the audit recorder and the switchable random source.
#pragma once

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/SecureRandom.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingAuditEvent.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairingCodeGenerating.hpp"
#include "ZephrinDodIzozud/Infrastructure/SecurityPersistence/SystemPairedDeviceRecordFileStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/InfrastructureSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace zephrin::pairing_test {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// 2026-12-13 10:00:00 UTC.
inline const TimePoint startTime = TimePoint(std::chrono::seconds(1796032800));

class ManualClock {
public:
    WallClock clock() {
        return [this] { return now; };
    }
    TimePoint now = startTime;
};

// Hands out the given codes in order, then "000000" and counting.
class ScriptedCodeGenerator final : public PairingCodeGenerating {
public:
    explicit ScriptedCodeGenerator(std::deque<std::string> codes) : codes_(std::move(codes)) {}
    std::string generateCode(int) const override {
        MutexLock lock(mutex_);
        if (failing) throw PairingApplicationError(PairingApplicationError::Code::pairingStoreUnavailable);
        if (codes_.empty()) return std::to_string(100000 + counter_++);
        std::string code = codes_.front();
        codes_.pop_front();
        return code;
    }
    bool failing = false;

private:
    mutable Mutex mutex_;
    mutable std::deque<std::string> codes_ ZEPHRIN_GUARDED_BY(mutex_);
    mutable int counter_ ZEPHRIN_GUARDED_BY(mutex_) = 0;
};

class AuditRecorder {
public:
    PairingAuditSink sink() {
        return PairingAuditSink{[this](const PairingAuditEvent& event) {
            MutexLock lock(mutex_);
            events_.push_back(event);
        }};
    }
    // The events so far, emptying the recorder.
    std::vector<PairingAuditEvent> take() {
        MutexLock lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    Mutex mutex_;
    std::vector<PairingAuditEvent> events_ ZEPHRIN_GUARDED_BY(mutex_);
};

// The system source until switched off; then every draw fails as getrandom(2) would.
class SwitchableRandomSource {
public:
    RandomSource source() {
        return [this](std::span<std::uint8_t> bytes) {
            if (failing) throw std::system_error(ENOSYS, std::generic_category(), "getrandom");
            fillSystemRandom(bytes);
        };
    }
    std::atomic<bool> failing = false;
};

// The real file store in a fresh folder, counting how often it is read and written.
class CountingFileStore final : public PairedDeviceRecordStore {
public:
    explicit CountingFileStore(std::filesystem::path folder, InfrastructureSupport support = InfrastructureSupport::noop())
        : store_(std::move(folder), std::move(support)) {}
    std::vector<PairedDeviceRecord> loadRecords() override {
        ++loads;
        return store_.loadRecords();
    }
    void saveRecords(const std::vector<PairedDeviceRecord>& records) override {
        ++saves;
        store_.saveRecords(records);
    }
    const std::filesystem::path& fileURL() const { return store_.fileURL(); }
    int loads = 0;
    int saves = 0;

private:
    SystemPairedDeviceRecordFileStore store_;
};

// Makes every use of a store in folder fail for real, by putting a regular file where the folder is
// or would be (this works for root too, where permission bits stop nothing). Restores the folder
// when destroyed.
class BlockedFolder {
public:
    explicit BlockedFolder(std::filesystem::path folder) : folder_(std::move(folder)), aside_(folder_.string() + ".aside") {
        if (std::filesystem::exists(folder_)) std::filesystem::rename(folder_, aside_);
        std::ofstream(folder_) << "not a folder";
    }
    ~BlockedFolder() {
        std::filesystem::remove(folder_);
        if (std::filesystem::exists(aside_)) std::filesystem::rename(aside_, folder_);
    }
    BlockedFolder(const BlockedFolder&) = delete;
    BlockedFolder& operator=(const BlockedFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::path aside_;
};

// A support that keeps the newest 16 events in its diagnostics ring.
inline InfrastructureSupport recordingSupport() {
    return InfrastructureSupport(InfrastructureEventSink::noop(), InfrastructureEventSink::noop(), InfrastructureEventSink::noop(),
                                 std::make_shared<InfrastructureDiagnostics>(16));
}

// Runs body and expects it to throw the pairing error code.
template <class Body>
void expectPairingError(PairingApplicationError::Code code, Body body) {
    try {
        body();
        ADD_FAILURE() << "expected a PairingApplicationError";
    } catch (const PairingApplicationError& error) {
        EXPECT_EQ(error.code(), code) << error.what();
    }
}

} // namespace zephrin::pairing_test
