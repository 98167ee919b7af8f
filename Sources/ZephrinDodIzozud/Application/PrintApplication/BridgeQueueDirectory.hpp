// The queues the service offers, in their order and by name, as the last successful queue resolution
// gave them. Readers take copies. Safe to share across threads: one lock guards the list, held only to
// copy or replace it.
#pragma once

#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeQueue.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephrin {

class BridgeQueueDirectory {
public:
    explicit BridgeQueueDirectory(std::vector<BridgeQueue> queues = {});
    BridgeQueueDirectory(const BridgeQueueDirectory&) = delete;
    BridgeQueueDirectory& operator=(const BridgeQueueDirectory&) = delete;

    // Replaces the list; of several queues of one name, the later is found by name.
    void replace(std::vector<BridgeQueue> queues) ZEPHRIN_EXCLUDES(mutex_);

    std::vector<BridgeQueue> orderedQueues() const ZEPHRIN_EXCLUDES(mutex_);
    std::map<std::string, BridgeQueue> queuesByName() const ZEPHRIN_EXCLUDES(mutex_);
    // The queue of that exact name; none when the directory has no such queue.
    std::optional<BridgeQueue> queue(const std::string& queueName) const ZEPHRIN_EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    std::vector<BridgeQueue> orderedQueues_ ZEPHRIN_GUARDED_BY(mutex_);
    std::map<std::string, BridgeQueue> queuesByName_ ZEPHRIN_GUARDED_BY(mutex_);
};

} // namespace zephrin
