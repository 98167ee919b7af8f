// Owners of the Avahi client library's objects, shared by the DNS-SD browse and the DNS-SD
// publisher. AvahiEventThread owns a threaded poll: one thread of its own runs Avahi's event loop
// and calls every callback with the loop's lock held; any other thread takes that lock
// (AvahiEventThreadLock) before it touches the client or an object made from it. The lock is a
// capability for clang's thread-safety analysis, so members guarded by it are checked like those
// guarded by a Mutex. The other owners free their object on destruction; the caller holds the lock
// while the thread runs. All are non-copyable.
#pragma once

#include <memory>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include "ZephrinBridgeShared/Support/Mutex.hpp"

namespace zephrin {

class ZEPHRIN_CAPABILITY("mutex") AvahiEventThread {
public:
    // Makes the event loop without starting its thread; throws std::runtime_error when it cannot.
    AvahiEventThread();
    // Stops the thread (see stop) and frees the loop. Requires: every object made on the loop is
    // freed already.
    ~AvahiEventThread();
    AvahiEventThread(const AvahiEventThread&) = delete;
    AvahiEventThread& operator=(const AvahiEventThread&) = delete;

    // Starts the thread; throws std::runtime_error when it cannot. Requires: not running.
    void start();
    // Ends the thread and waits for it, so no callback runs once this returns; nothing when it is
    // not running. Requires: not called from a callback, nor with the lock held.
    void stop();

    // The poll interface to make clients and timeouts on.
    const AvahiPoll* poll() const { return avahi_threaded_poll_get(poll_); }

    void lock() ZEPHRIN_ACQUIRE() { avahi_threaded_poll_lock(poll_); }
    void unlock() ZEPHRIN_RELEASE() { avahi_threaded_poll_unlock(poll_); }
    // Callbacks run with the lock held: they begin with this to tell the analysis so.
    void assertHeld() const ZEPHRIN_THREAD_ANNOTATION(assert_capability(this)) {}

private:
    AvahiThreadedPoll* poll_;
    bool running_ = false;
};

// Holds the event loop's lock from construction to the end of the scope.
class ZEPHRIN_SCOPED_CAPABILITY AvahiEventThreadLock {
public:
    explicit AvahiEventThreadLock(AvahiEventThread& thread) ZEPHRIN_ACQUIRE(thread) : thread_(thread) { thread_.lock(); }
    ~AvahiEventThreadLock() ZEPHRIN_RELEASE() { thread_.unlock(); }
    AvahiEventThreadLock(const AvahiEventThreadLock&) = delete;
    AvahiEventThreadLock& operator=(const AvahiEventThreadLock&) = delete;

private:
    AvahiEventThread& thread_;
};

struct AvahiClientDeleter {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};
struct AvahiEntryGroupDeleter {
    void operator()(AvahiEntryGroup* group) const { avahi_entry_group_free(group); }
};
struct AvahiServiceBrowserDeleter {
    void operator()(AvahiServiceBrowser* browser) const { avahi_service_browser_free(browser); }
};
struct AvahiStringListDeleter {
    void operator()(AvahiStringList* list) const { avahi_string_list_free(list); }
};

using AvahiClientOwner = std::unique_ptr<AvahiClient, AvahiClientDeleter>;
using AvahiEntryGroupOwner = std::unique_ptr<AvahiEntryGroup, AvahiEntryGroupDeleter>;
using AvahiServiceBrowserOwner = std::unique_ptr<AvahiServiceBrowser, AvahiServiceBrowserDeleter>;
using AvahiStringListOwner = std::unique_ptr<AvahiStringList, AvahiStringListDeleter>;

} // namespace zephrin
