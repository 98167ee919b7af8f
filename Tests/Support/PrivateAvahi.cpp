#include "Support/PrivateAvahi.hpp"

#include "Support/ChildProcess.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zephrin::testing {
namespace {

constexpr auto startLimit = std::chrono::seconds(15);
constexpr const char* avahiRunFolder = "/run/avahi-daemon";

bool isExecutable(const char* path) { return ::access(path, X_OK) == 0; }

// The folder of the private bus socket, the same for the whole test process and removed at its end.
const std::filesystem::path& busFolder() {
    static const TemporaryDirectory folder;
    return folder.path();
}

} // namespace

std::optional<std::string> PrivateAvahi::unavailableReason() {
    for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/sbin/avahi-daemon", "/usr/bin/avahi-publish", "/usr/bin/unshare", "/bin/ip"})
        if (!isExecutable(tool)) return std::string(tool) + " is not installed";
    if (::geteuid() != 0)
        return std::string("avahi-daemon keeps its run folder in ") + avahiRunFolder + ", which only root can mount over";
    return std::nullopt;
}

std::string PrivateAvahi::isolateSystemBus() {
    static const std::string address = [] {
        std::string value = "unix:path=" + (busFolder() / "system_bus_socket").string();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", value.c_str(), 1);
        return value;
    }();
    return address;
}

PrivateAvahi::PrivateAvahi() {
    const auto root = directory_.path();
    const std::string busAddress = isolateSystemBus();
    const auto socket = busFolder() / "system_bus_socket";
    std::filesystem::remove(socket);
    directory_.write("bus.conf",
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>system</type>\n"
                     "  <listen>" + busAddress + "</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow user=\"*\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n");
    // Loopback only, IPv4 only, no wide-area lookups and nothing about this machine published.
    directory_.write("avahi-daemon.conf",
                     "[server]\n"
                     "host-name=zephrin-test\n"
                     "use-ipv4=yes\n"
                     "use-ipv6=no\n"
                     "allow-interfaces=lo\n"
                     "enable-dbus=yes\n"
                     "[wide-area]\n"
                     "enable-wide-area=no\n"
                     "[publish]\n"
                     "publish-addresses=no\n"
                     "publish-hinfo=no\n"
                     "publish-workstation=no\n"
                     "publish-domain=no\n"
                     "[reflector]\n"
                     "enable-reflector=no\n");

    try {
        busPid_ = startChild({"/usr/bin/dbus-daemon", "--config-file=" + (root / "bus.conf").string(), "--nofork", "--nopidfile"},
                        root / "dbus.log");
        const auto limit = std::chrono::steady_clock::now() + startLimit;
        while (!std::filesystem::exists(socket)) {
            if (std::chrono::steady_clock::now() > limit || ::waitpid(busPid_, nullptr, WNOHANG) != 0)
                throw std::runtime_error("the private dbus-daemon did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        startResponder();
    } catch (...) {
        stopChild(avahiPid_);
        stopChild(busPid_);
        throw;
    }
}

void PrivateAvahi::startResponder() {
    const auto root = directory_.path();
    const auto log = root / ("avahi-" + std::to_string(++responderStarts_) + ".log");
    // avahi-daemon keeps its PID file and socket in a fixed folder and refuses to start while another
    // daemon's PID file is there, and every responder on one loopback answers the others' queries:
    // each private one gets namespaces of its own, an empty run folder (a tmpfs) and a loopback that
    // only it uses, so that suites running at once and the system's daemon never meet. Its clients
    // reach it over the bus socket, a file. The shell and unshare exec the daemon, which keeps the PID.
    const std::string ownFolderAndLoopback = std::string("mkdir -p ") + avahiRunFolder + " && mount -t tmpfs -o mode=0755 zephrin-avahi " +
                                             avahiRunFolder + " && /bin/ip link set lo up && exec \"$0\" \"$@\"";
    avahiPid_ = startChild({"/usr/bin/unshare", "--mount", "--net", "--propagation", "private", "/bin/sh", "-c", ownFolderAndLoopback,
                            "/usr/sbin/avahi-daemon", "--file=" + (root / "avahi-daemon.conf").string(), "--no-drop-root",
                            "--no-chroot", "--no-rlimits", "--no-proc-title"},
                           log);
    awaitLogLine(avahiPid_, log, "Server startup complete", "the private avahi-daemon");
}

void PrivateAvahi::restartResponder() {
    stopResponder();
    startResponder();
}

void PrivateAvahi::stopResponder() {
    stopChild(avahiPid_);
    avahiPid_ = -1;
}

PrivateAvahi::~PrivateAvahi() {
    stopChild(avahiPid_);
    stopChild(busPid_);
}

PrivateAvahi::PublishedService PrivateAvahi::publish(const std::string& name, const std::string& type, int port) const {
    const auto log = directory_.path() / ("publish-" + std::to_string(port) + "-" + type + ".log");
    pid_t pid = startChild({"/usr/bin/avahi-publish", "-s", name, type, std::to_string(port)}, log);
    try {
        awaitLogLine(pid, log, "Established under name", "avahi-publish");
    } catch (...) {
        stopChild(pid);
        throw;
    }
    return PublishedService(pid);
}

PrivateAvahi::PublishedService::~PublishedService() { stopChild(pid_); }

} // namespace zephrin::testing
