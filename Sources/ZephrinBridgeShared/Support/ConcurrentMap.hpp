// Runs one blocking call per item at the same time and gathers the results in the items' order: a
// batch of waits (connection probes, scheduler requests) then lasts as long as its longest wait rather
// than the sum of them. A free function template without state; the calls run on threads that live
// for one batch, so the function must be safe to call from several threads at once. A call that throws
// has its exception passed on after every call has ended (the first one's in item order).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace zephrin {

// At most this many calls of one batch run at the same time; the rest wait for a free thread.
inline constexpr std::size_t concurrentMapMaxThreads = 32;

// function(item) for every item, at the same time, results in the items' order. When no thread can
// be started the calls run one after another on the calling thread.
template <class Item, class Function>
auto concurrentlyMapped(const std::vector<Item>& items, const Function& function) -> std::vector<decltype(function(items.front()))> {
    using Result = decltype(function(items.front()));
    std::vector<std::optional<Result>> results(items.size());
    std::vector<std::exception_ptr> failures(items.size());
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t index = next++; index < items.size(); index = next++) {
            try {
                results[index].emplace(function(items[index]));
            } catch (...) {
                failures[index] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    const std::size_t helpers = std::min(items.size(), concurrentMapMaxThreads) - (items.empty() ? 0 : 1);
    for (std::size_t index = 0; index < helpers; ++index) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The calling thread takes its share too, and the whole batch when no thread could start.
    work();
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    std::vector<Result> gathered;
    gathered.reserve(items.size());
    for (std::optional<Result>& result : results) gathered.push_back(std::move(*result));
    return gathered;
}

} // namespace zephrin
