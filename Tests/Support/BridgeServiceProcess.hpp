// The bridge service program run as a child of the test, as a person or systemd runs it: its own
// data, state and temporary folders under a folder the test gives, its standard output and standard
// error each in a file (appended to, when a service ran in that folder before; each object reads its own
// process's part), the rest of the environment the test process's own (CUPS_SERVER of the
// private scheduler, the private system bus). Stopped by its PID when the object goes away.
// Non-copyable; use from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephrin::testing {

// The environment of a service whose folders are under home: XDG_DATA_HOME, XDG_STATE_HOME and
// TMPDIR, plus extra, over the test process's own environment.
std::vector<std::string> serviceEnvironment(const std::filesystem::path& home, const std::map<std::string, std::string>& extra = {});

class BridgeServiceProcess {
public:
    // Starts the service program at path with arguments; its folders are under home. Throws
    // std::runtime_error when it cannot be started.
    BridgeServiceProcess(const std::string& program, const std::vector<std::string>& arguments, const std::filesystem::path& home,
                         const std::map<std::string, std::string>& extraEnvironment = {});
    ~BridgeServiceProcess();
    BridgeServiceProcess(const BridgeServiceProcess&) = delete;
    BridgeServiceProcess& operator=(const BridgeServiceProcess&) = delete;

    // Waits until standard output holds the three banner lines; throws std::runtime_error with both
    // outputs when the program ends first or does not get there within limit.
    void awaitBanner(std::chrono::seconds limit = std::chrono::seconds(60));
    // Waits until standard output holds a line that contains text; false when limit passes first.
    bool awaitOutputLine(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) const;

    // From the banner (awaitBanner first).
    std::uint16_t port() const { return port_; }
    const std::string& pairingCode() const { return pairingCode_; }
    const std::string& publishedQueues() const { return publishedQueues_; }

    pid_t pid() const { return pid_; }
    std::string standardOutput() const;
    std::string standardError() const;
    std::vector<std::string> standardOutputLines() const;

    // Ends the program with signal and reaps it; returns the wait status.
    int kill(int signal);
    // Waits for the program to end by itself within limit; returns its exit status, or -1 when it
    // did not end (it is then killed) or ended by a signal.
    int waitForExit(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    std::filesystem::path outputPath_;
    std::filesystem::path errorPath_;
    // Where this process's output begins: a service started again in the same home appends to the
    // files of the one before, whose banner must not be taken for its own.
    std::size_t outputStart_ = 0;
    std::size_t errorStart_ = 0;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string pairingCode_;
    std::string publishedQueues_;
};

} // namespace zephrin::testing
