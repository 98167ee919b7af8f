/*
 * Runs the bridge service as a forked child. The constructor builds argv and the environment
 * before fork; the child sends its standard streams to files under home and execs the program, and
 * the parent keeps only the PID. Every read of output starts at the offset recorded at
 * construction, so awaitBanner and awaitOutputLine see only this process's part of a file that
 * earlier services appended to. kill and waitForExit each reap the child and set pid_ to -1, so
 * the destructor and later calls then do nothing.
 */
#include "Support/BridgeServiceProcess.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zephrin::testing {
namespace fs = std::filesystem;
namespace {

// awaitBanner needs a complete line for each of these prefixes; a port text that is not a number
// makes std::stoi throw out of awaitBanner.
constexpr std::string_view listeningPrefix = "ZephrinDodIzozud listening on ";
constexpr std::string_view pairingCodePrefix = "ZephrinDodIzozud pairing code: ";
constexpr std::string_view publishedQueuesPrefix = "Published queues: ";

// The file's text, or the empty text while it does not exist.
std::string readIfPresent(const fs::path& path) {
    try {
        // Any std::runtime_error from readFile is caught, not only the one for a missing file, and
        // gives the empty text.
        return readFile(path);
    } catch (const std::runtime_error&) {
        return {};
    }
}

// The file's text from offset on: what a process appended since it started.
std::string readFrom(const fs::path& path, std::size_t offset) {
    std::string text = readIfPresent(path);
    // An offset at or past the end gives the empty text instead of letting substr throw; for
    // example, an offset of 120 on an 80-byte file gives "".
    return offset < text.size() ? text.substr(offset) : std::string();
}

// The size of the file; 0 while it does not exist.
std::size_t sizeIfPresent(const fs::path& path) {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(path, missing);
    // The error code has to be checked, because file_size reports an error as
    // static_cast<std::uintmax_t>(-1), not as 0.
    return missing ? 0 : static_cast<std::size_t>(size);
}

// The rest of the first line that begins with prefix; none when there is no such complete line.
std::optional<std::string> lineAfter(const std::string& text, std::string_view prefix) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The eof check skips a last line with no newline yet, which may still be being written:
        // "…listening on 80" read halfway through "8080" would otherwise give port 80.
        if (line.starts_with(prefix) && !lines.eof()) return line.substr(prefix.size());
    }
    return std::nullopt;
}

} // namespace

// environ is copied into a map so that the three folder variables, and then extra, replace
// inherited variables of the same name. Entries without '=' are dropped, and the result comes out
// sorted by name.
std::vector<std::string> serviceEnvironment(const fs::path& home, const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const char* folder : {"data", "state", "tmp"}) fs::create_directories(home / folder);
    variables["XDG_DATA_HOME"] = (home / "data").string();
    variables["XDG_STATE_HOME"] = (home / "state").string();
    variables["TMPDIR"] = (home / "tmp").string();
    for (const auto& [name, value] : extra) variables[name] = value;
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    return environment;
}

// outputStart_ and errorStart_ are measured from outputPath_ and errorPath_, so those paths must
// stay declared before them in the header, because members are initialised in declaration order.
BridgeServiceProcess::BridgeServiceProcess(const std::string& program, const std::vector<std::string>& arguments, const fs::path& home,
                                           const std::map<std::string, std::string>& extraEnvironment)
    : outputPath_(home / "service.out"),
      errorPath_(home / "service.err"),
      outputStart_(sizeIfPresent(outputPath_)),
      errorStart_(sizeIfPresent(errorPath_)) {
    // Every string and pointer array is built before fork, so the child only makes system calls
    // before execve. The char* arrays point into argumentTexts and environment, which stay alive
    // through the exec.
    const std::vector<std::string> environment = serviceEnvironment(home, extraEnvironment);
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : argumentTexts) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork the service");
    if (pid == 0) {
        // The service ends with the test process, even when that dies without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int input = ::open("/dev/null", O_RDONLY);
        const int output = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int error = ::open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Exit code 127 marks a failed open or exec; awaitBanner reports it as ending before the
        // banner, and waitForExit returns 127.
        if (input < 0 || output < 0 || error < 0) ::_exit(127);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(error, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Only the parent reaches this, so pid_ holds a real child only after a successful fork.
    pid_ = pid;
}

BridgeServiceProcess::~BridgeServiceProcess() {
    // A child that was never reaped is killed and reaped here, so it does not outlive the object
    // or stay a zombie.
    if (pid_ > 0) kill(SIGKILL);
}

void BridgeServiceProcess::awaitBanner(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 20 ms and rereads the whole output each time.
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string output = standardOutput();
        const auto port = lineAfter(output, listeningPrefix);
        const auto code = lineAfter(output, pairingCodePrefix);
        const auto queues = lineAfter(output, publishedQueuesPrefix);
        if (port && code && queues) {
            port_ = static_cast<std::uint16_t>(std::stoi(*port));
            pairingCode_ = *code;
            publishedQueues_ = *queues;
            return;
        }
        // waitpid returns the PID once the child has ended and been reaped, or -1 on error; any
        // nonzero value counts as ended, so pid_ is cleared to keep kill from signalling a reaped
        // PID.
        if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) != 0) {
            pid_ = -1;
            throw std::runtime_error("the service ended before its banner:\n" + output + standardError());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the child is left running; the destructor kills it.
    throw std::runtime_error("no banner in time:\n" + standardOutput() + standardError());
}

bool BridgeServiceProcess::awaitOutputLine(const std::string& text, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each pass checks every line since this process began, so a line that appeared before the
        // call also matches.
        for (const std::string& line : standardOutputLines())
            if (line.find(text) != std::string::npos) return true;
        // Fine enough for the start-up benchmark, which times the listening line with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string BridgeServiceProcess::standardOutput() const { return readFrom(outputPath_, outputStart_); }

std::string BridgeServiceProcess::standardError() const { return readFrom(errorPath_, errorStart_); }

std::vector<std::string> BridgeServiceProcess::standardOutputLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(standardOutput());
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

int BridgeServiceProcess::kill(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is actually reaped before pid_
    // is cleared.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // This is the raw wait status; -1 means there was no child to end.
    return status;
}

int BridgeServiceProcess::waitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout, or when pid_ was already -1, the child is killed if there is one, and -1 is
    // returned.
    kill(SIGKILL);
    return -1;
}

} // namespace zephrin::testing
