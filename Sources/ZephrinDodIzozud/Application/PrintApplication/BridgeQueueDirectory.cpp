/*
 * Keeps the offered queues twice, once in the order given and once indexed by name, and swaps both
 * together under one lock so a reader never sees a new list paired with an old index. The index is
 * built before the lock is taken, so the locked section is only two moves. Every reader gets its
 * own copy.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQueueDirectory.hpp"

namespace zephrin {

namespace {

std::map<std::string, BridgeQueue> byName(const std::vector<BridgeQueue>& queues) {
    std::map<std::string, BridgeQueue> map;
    // insert_or_assign lets a later queue of the same name overwrite an earlier one in the index,
    // while the ordered list keeps both.
    for (const BridgeQueue& queue : queues) map.insert_or_assign(queue.queueName, queue);
    return map;
}

} // namespace

BridgeQueueDirectory::BridgeQueueDirectory(std::vector<BridgeQueue> queues) { replace(std::move(queues)); }

void BridgeQueueDirectory::replace(std::vector<BridgeQueue> queues) {
    // queues is still whole here because it is moved only after the index is built from it.
    std::map<std::string, BridgeQueue> indexed = byName(queues);
    MutexLock lock(mutex_);
    orderedQueues_ = std::move(queues);
    queuesByName_ = std::move(indexed);
}

std::vector<BridgeQueue> BridgeQueueDirectory::orderedQueues() const {
    MutexLock lock(mutex_);
    return orderedQueues_;
}

std::map<std::string, BridgeQueue> BridgeQueueDirectory::queuesByName() const {
    MutexLock lock(mutex_);
    return queuesByName_;
}

std::optional<BridgeQueue> BridgeQueueDirectory::queue(const std::string& queueName) const {
    MutexLock lock(mutex_);
    const auto found = queuesByName_.find(queueName);
    if (found == queuesByName_.end()) return std::nullopt;
    return found->second;
}

} // namespace zephrin
