// A private mDNS responder for tests: a dbus-daemon of its own and an avahi-daemon on it that uses
// only the loopback interface (IPv4, no wide-area), both children of the test process and stopped
// by their PIDs. The avahi-daemon runs in mount and network namespaces of its own, with an empty run
// folder and a loopback of its own, so several private responders and the system's one run side by
// side without seeing each other's services. The bus listens at one fixed path per test process, and DBUS_SYSTEM_BUS_ADDRESS
// points there from the first use on (libdbus reads the address once per process), so Avahi
// clients in the process talk to the private responder while one runs, find no daemon otherwise,
// and never reach the system's daemon. Non-copyable; use from one thread.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

#include "Support/TemporaryDirectory.hpp"

namespace zephrin::testing {

class PrivateAvahi {
public:
    // Why no private responder can run here (the tools are missing, or not root, which the
    // namespaces need); none when it can.
    static std::optional<std::string> unavailableReason();

    // Points the process's system bus at the private bus path, once; nothing listens there unless a
    // PrivateAvahi runs. Returns the bus address.
    static std::string isolateSystemBus();

    // Starts both daemons and waits until the responder is up; throws std::runtime_error when
    // either does not start.
    PrivateAvahi();
    ~PrivateAvahi();
    PrivateAvahi(const PrivateAvahi&) = delete;
    PrivateAvahi& operator=(const PrivateAvahi&) = delete;

    // One service announced with avahi-publish for as long as the object lives.
    class PublishedService {
    public:
        explicit PublishedService(pid_t pid) : pid_(pid) {}
        ~PublishedService();
        PublishedService(const PublishedService&) = delete;
        PublishedService& operator=(const PublishedService&) = delete;
        PublishedService(PublishedService&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
        PublishedService& operator=(PublishedService&&) = delete;

    private:
        pid_t pid_;
    };

    // Stops the avahi-daemon and starts a new one on the same bus, as after a restart of the
    // system's daemon; returns once it is up, throws std::runtime_error when it does not start.
    void restartResponder();
    // Stops the avahi-daemon and leaves the bus running, as when the system's daemon is stopped.
    void stopResponder();
    // Starts the avahi-daemon again after stopResponder; returns once it is up, throws
    // std::runtime_error when it does not start.
    void startResponder();

    // Announces a service of the given type and port on the private responder and returns once it
    // is established; throws std::runtime_error when it is not.
    PublishedService publish(const std::string& name, const std::string& type, int port) const;

private:

    TemporaryDirectory directory_;
    pid_t busPid_ = -1;
    pid_t avahiPid_ = -1;
    int responderStarts_ = 0;
};

} // namespace zephrin::testing
