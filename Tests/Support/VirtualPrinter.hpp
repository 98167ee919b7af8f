// A network printer on the loopback address: scripts/virtual-printer, run as a child of the test
// process, accepts raw jobs on 127.0.0.1 as the CUPS socket backend sends them and writes each job
// whole into a file of its own. A queue whose device is deviceURI() counts as a present printer (a
// TCP probe of its endpoint answers), unlike a file: device. Non-copyable; the child is stopped by
// its PID when the object goes away. Safe to read from any thread once constructed.
#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephrin::testing {

class VirtualPrinter {
public:
    // Starts the printer on a free port, with the script's further options (such as "--keep-jobs");
    // throws std::runtime_error when it does not listen.
    explicit VirtualPrinter(const std::vector<std::string>& options = {});
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    std::uint16_t port() const { return port_; }
    // "socket://127.0.0.1:<port>", the device address of a queue that prints here.
    std::string deviceURI() const;
    // The complete jobs received so far, oldest first.
    std::vector<std::filesystem::path> jobFiles() const;
    // The complete jobs once there are at least count of them, or those there are when limit passes
    // first (printing goes through filters and may take seconds; callers assert on the count).
    std::vector<std::filesystem::path> waitForJobs(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(120)) const;

private:
    TemporaryDirectory directory_;
    std::filesystem::path outputFolder_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace zephrin::testing
