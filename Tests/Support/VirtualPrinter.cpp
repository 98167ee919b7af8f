/*
 * Runs scripts/virtual-printer as a child process that writes into a jobs folder inside a
 * temporary directory. The constructor reads the port the script announces in its log, and the
 * other methods list the .prn files the script writes there.
 */
#include "Support/VirtualPrinter.hpp"

#include "Support/ChildProcess.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace zephrin::testing {
namespace fs = std::filesystem;

// outputFolder_ is built from directory_, which works only because directory_ is declared first
// and is therefore constructed first.
VirtualPrinter::VirtualPrinter(const std::vector<std::string>& options) : outputFolder_(directory_.path() / "jobs") {
    // The socket backend runs as the scheduler's unprivileged user and only connects; the printer
    // writes its files itself, so the folders stay private to the test process.
    const fs::path log = directory_.path() / "virtual-printer.log";
    std::vector<std::string> command{ZEPHRIN_PROJECT_SOURCE_DIR "/scripts/virtual-printer", "--output", outputFolder_.string()};
    command.insert(command.end(), options.begin(), options.end());
    pid_ = startChild(command, log);
    try {
        awaitLogLine(pid_, log, "listening ", "the virtual printer");
        const std::string text = readFile(log);
        // Reads the number after the ten characters of "listening ". For example, a line
        // "listening 40123" gives 40123, because stoi stops at the first non-digit.
        port_ = static_cast<std::uint16_t>(std::stoi(text.substr(text.find("listening ") + 10)));
    } catch (...) {
        // A constructor that throws runs no destructor, so the child is stopped here before the
        // exception is rethrown.
        stopChild(pid_);
        throw;
    }
}

VirtualPrinter::~VirtualPrinter() { stopChild(pid_); }

std::string VirtualPrinter::deviceURI() const { return "socket://127.0.0.1:" + std::to_string(port_); }

std::vector<fs::path> VirtualPrinter::jobFiles() const {
    std::vector<fs::path> files;
    std::error_code error;
    // A folder that cannot be read, or does not exist yet, gives an empty list instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(outputFolder_, error))
        if (entry.path().extension() == ".prn") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> VirtualPrinter::waitForJobs(std::size_t count, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto files = jobFiles();
    // Polls every 50 ms. A count that is already reached returns without sleeping.
    while (files.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        files = jobFiles();
    }
    return files;
}

} // namespace zephrin::testing
