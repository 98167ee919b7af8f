// Runs one blocking call per item at the same time and gathers the results in the items' order: a
// batch of waits (a device listing, a browse, probes of host names) then lasts as long as its
// longest wait rather than the sum of them. A free function template without state; the calls run on threads that live
// for one batch, so the function must be safe to call from several threads at once. A call that throws
// has its exception passed on after every call has ended (the first one's in item order).
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace zephrin {

// At most this many calls of one batch run at the same time; the rest wait for a free thread.
inline constexpr std::size_t concurrentMapMaxThreads = 32;
// The stack of each batch thread: the calls wait on sockets and need little of it. A small stack is
// also one that the C library keeps for the next batch, instead of mapping and unmapping eight
// mebibytes per thread, which would make a periodic scan cost more than its waits.
inline constexpr std::size_t concurrentMapStackBytes = 512 * 1024;

namespace ConcurrentMapDetail {

// Starts a thread with the small stack that runs work; false when it cannot start.
inline bool startThread(pthread_t& thread, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    ::pthread_attr_setstacksize(&attributes, concurrentMapStackBytes);
    const auto run = [](void* context) -> void* {
        (*static_cast<const std::function<void()>*>(context))();
        return nullptr;
    };
    const int started = ::pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work));
    ::pthread_attr_destroy(&attributes);
    return started == 0;
}

} // namespace ConcurrentMapDetail

// function(item) for every item, at the same time, results in the items' order. When no thread can
// be started the calls run one after another on the calling thread.
template <class Item, class Function>
auto concurrentlyMapped(const std::vector<Item>& items, const Function& function) -> std::vector<decltype(function(items.front()))> {
    using Result = decltype(function(items.front()));
    std::vector<std::optional<Result>> results(items.size());
    std::vector<std::exception_ptr> failures(items.size());
    std::atomic<std::size_t> next = 0;
    const std::function<void()> work = [&] {
        for (std::size_t index = next++; index < items.size(); index = next++) {
            try {
                results[index].emplace(function(items[index]));
            } catch (...) {
                failures[index] = std::current_exception();
            }
        }
    };
    std::vector<pthread_t> threads;
    const std::size_t helpers = std::min(items.size(), concurrentMapMaxThreads) - (items.empty() ? 0 : 1);
    threads.reserve(helpers);
    for (std::size_t index = 0; index < helpers; ++index) {
        pthread_t thread;
        if (!ConcurrentMapDetail::startThread(thread, work)) break;
        threads.push_back(thread);
    }
    // The calling thread takes its share too, and the whole batch when no thread could start.
    work();
    for (const pthread_t thread : threads) ::pthread_join(thread, nullptr);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    std::vector<Result> gathered;
    gathered.reserve(items.size());
    for (std::optional<Result>& result : results) gathered.push_back(std::move(*result));
    return gathered;
}

} // namespace zephrin
