// A bridge service object built in the test process: its folders in a temporary folder, its standard
// output captured line by line. Nothing is started; the test calls what it needs. Use from one test
// thread (the captured lines may be read while the log queue writes them).
#pragma once

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinDodIzozud/Bootstrap/BridgePrinterService.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

namespace zephrin::testing {

// The lines a service wrote to its standard output, in order.
class CapturedOutput {
public:
    void append(std::string_view line) ZEPHRIN_EXCLUDES(mutex_) {
        {
            MutexLock lock(mutex_);
            lines_.emplace_back(line);
        }
        changed_.notify_all();
    }

    std::vector<std::string> lines() const ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        return lines_;
    }

    // The lines once there are at least count of them, or those there are after 20 seconds.
    std::vector<std::string> awaitLines(std::size_t count) const ZEPHRIN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        lock.waitUntil(changed_, std::chrono::steady_clock::now() + std::chrono::seconds(20), [&] {
            mutex_.assertHeld();
            return lines_.size() >= count;
        });
        return lines_;
    }

private:
    mutable Mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_ ZEPHRIN_GUARDED_BY(mutex_);
};

// An environment whose folders lie in directory and whose output goes to output.
inline BridgeServiceEnvironment testServiceEnvironment(const TemporaryDirectory& directory, const std::shared_ptr<CapturedOutput>& output) {
    return {ServiceDirectories{directory.path() / "data" / "ZephrinDodIzozud", directory.path() / "state" / "ZephrinDodIzozud"},
            [folder = directory.path() / "tmp"] {
                std::filesystem::create_directories(folder.parent_path());
                return ensurePrivateDirectory(folder);
            },
            systemWallClock(), [output](std::string_view line) { output->append(line); }};
}

inline std::shared_ptr<BridgePrinterService> makeTestService(const TemporaryDirectory& directory, const std::shared_ptr<CapturedOutput>& output,
                                                             std::vector<BridgeQueue> queues = {}, BridgeConfig config = {}) {
    return BridgePrinterService::make(std::move(config), std::move(queues), "zrhelper-test", testServiceEnvironment(directory, output));
}

} // namespace zephrin::testing
