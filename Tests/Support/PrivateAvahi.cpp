#include "Support/PrivateAvahi.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zephrin::testing {
namespace {

constexpr auto startLimit = std::chrono::seconds(15);
constexpr auto stopLimit = std::chrono::seconds(5);
constexpr const char* avahiRunFolder = "/run/avahi-daemon";

// Starts program with arguments and the process environment, its standard output and standard
// error appended to logPath; throws std::runtime_error when it cannot be started.
pid_t start(const std::vector<std::string>& arguments, const std::filesystem::path& logPath) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

// Ends a child: SIGTERM, then SIGKILL when it is still there after the stop limit; always reaped.
void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + stopLimit;
    while (std::chrono::steady_clock::now() < limit) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Waits until the log holds marker; throws when the child ends (it is then reaped and pid set to
// -1) or the start limit passes first.
void awaitLogLine(pid_t& pid, const std::filesystem::path& logPath, const std::string& marker, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < limit) {
        std::ifstream log(logPath);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.find(marker) != std::string::npos) return;
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            pid = -1;
            throw std::runtime_error(what + " ended early: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream log(logPath);
    throw std::runtime_error(what + " did not get ready: " +
                             std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>()));
}

bool isExecutable(const char* path) { return ::access(path, X_OK) == 0; }

// The folder of the private bus socket, the same for the whole test process and removed at its end.
const std::filesystem::path& busFolder() {
    static const TemporaryDirectory folder;
    return folder.path();
}

} // namespace

std::optional<std::string> PrivateAvahi::unavailableReason() {
    for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/sbin/avahi-daemon", "/usr/bin/avahi-publish"})
        if (!isExecutable(tool)) return std::string(tool) + " is not installed";
    if (::geteuid() != 0) return std::string("avahi-daemon keeps its run folder in ") + avahiRunFolder + " and needs root";
    std::ifstream pidFile(std::string(avahiRunFolder) + "/pid");
    pid_t running = 0;
    if (pidFile >> running && running > 0 && ::kill(running, 0) == 0)
        return "an avahi-daemon (PID " + std::to_string(running) + ") already holds " + avahiRunFolder;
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
        busPid_ = start({"/usr/bin/dbus-daemon", "--config-file=" + (root / "bus.conf").string(), "--nofork", "--nopidfile"},
                        root / "dbus.log");
        const auto limit = std::chrono::steady_clock::now() + startLimit;
        while (!std::filesystem::exists(socket)) {
            if (std::chrono::steady_clock::now() > limit || ::waitpid(busPid_, nullptr, WNOHANG) != 0)
                throw std::runtime_error("the private dbus-daemon did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        startResponder();
    } catch (...) {
        stop(avahiPid_);
        stop(busPid_);
        throw;
    }
}

void PrivateAvahi::startResponder() {
    const auto root = directory_.path();
    const auto log = root / ("avahi-" + std::to_string(++responderStarts_) + ".log");
    avahiPid_ = start({"/usr/sbin/avahi-daemon", "--file=" + (root / "avahi-daemon.conf").string(), "--no-drop-root", "--no-chroot",
                       "--no-rlimits", "--no-proc-title"},
                      log);
    awaitLogLine(avahiPid_, log, "Server startup complete", "the private avahi-daemon");
}

void PrivateAvahi::restartResponder() {
    stop(avahiPid_);
    avahiPid_ = -1;
    startResponder();
}

PrivateAvahi::~PrivateAvahi() {
    stop(avahiPid_);
    stop(busPid_);
}

PrivateAvahi::PublishedService PrivateAvahi::publish(const std::string& name, const std::string& type, int port) const {
    const auto log = directory_.path() / ("publish-" + std::to_string(port) + "-" + type + ".log");
    pid_t pid = start({"/usr/bin/avahi-publish", "-s", name, type, std::to_string(port)}, log);
    try {
        awaitLogLine(pid, log, "Established under name", "avahi-publish");
    } catch (...) {
        stop(pid);
        throw;
    }
    return PublishedService(pid);
}

PrivateAvahi::PublishedService::~PublishedService() { stop(pid_); }

} // namespace zephrin::testing
