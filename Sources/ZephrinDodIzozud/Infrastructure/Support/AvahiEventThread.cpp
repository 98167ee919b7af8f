/*
 * Owns an Avahi threaded poll: created in the constructor, started by start, stopped once through
 * running_, and freed in the destructor after stop.
 */
#include "ZephrinDodIzozud/Infrastructure/Support/AvahiEventThread.hpp"

#include <stdexcept>

namespace zephrin {

AvahiEventThread::AvahiEventThread() : poll_(avahi_threaded_poll_new()) {
    if (poll_ == nullptr) throw std::runtime_error("avahi: cannot create the event loop");
}

AvahiEventThread::~AvahiEventThread() {
    stop();
    avahi_threaded_poll_free(poll_);
}

void AvahiEventThread::start() {
    if (avahi_threaded_poll_start(poll_) < 0) throw std::runtime_error("avahi: cannot start the event loop thread");
    // running_ is set only after a successful start, so stop does nothing after a failed start.
    running_ = true;
}

void AvahiEventThread::stop() {
    if (!running_) return;
    avahi_threaded_poll_stop(poll_);
    running_ = false;
}

} // namespace zephrin
