#include "Support/PrivateCupsd.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zephrin::testing {
namespace fs = std::filesystem;
namespace {

constexpr const char* systemServerBin = "/usr/lib/cups";
constexpr const char* cupsdProgram = "/usr/sbin/cupsd";
constexpr const char* lpadminProgram = "/usr/sbin/lpadmin";
constexpr const char* cupsdisableProgram = "/usr/sbin/cupsdisable";

// Writes the text as the whole file; throws std::runtime_error when it cannot.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// The first driver URI that the driver program lists and that contains the wanted text.
std::string driverModel(const fs::path& driver, const std::string& wanted, const fs::path& log) {
    const fs::path listing = log.parent_path() / (driver.filename().string() + ".list");
    if (runProgram({driver.string(), "list"}, listing) != 0) throw std::runtime_error("cannot list " + driver.string());
    std::ifstream file(listing);
    for (std::string line; std::getline(file, line);) {
        if (line.size() < 2 || line.front() != '"') continue;
        const std::string uri = line.substr(1, line.find('"', 1) - 1);
        if (uri.find(wanted) != std::string::npos) return uri;
    }
    throw std::runtime_error(driver.string() + " lists no model with " + wanted);
}

// The Gutenprint driver program of the private ServerBin, named after its version.
fs::path gutenprintDriver(const fs::path& driverFolder) {
    for (const auto& entry : fs::directory_iterator(driverFolder))
        if (entry.path().filename().string().starts_with("gutenprint")) return entry.path();
    throw std::runtime_error("printer-driver-gutenprint is not installed");
}

} // namespace

int runProgram(const std::vector<std::string>& argv, const fs::path& outputFile) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateCupsd& PrivateCupsd::shared() {
    static std::once_flag once;
    static PrivateCupsd* instance = nullptr;
    // Lives until the process ends; the static below stops the scheduler then.
    std::call_once(once, [] {
        static PrivateCupsd scheduler;
        instance = &scheduler;
    });
    return *instance;
}

PrivateCupsd::PrivateCupsd() : socketPath_(directory_.path() / "cups.sock") {
    // The scheduler drops to user lp for filters, which must reach the spool inside this folder.
    fs::permissions(directory_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    writeConfiguration();
    ::setenv("CUPS_SERVER", socketPath_.c_str(), 1);
    // libcups looks for network printers through the system bus when it lists destinations; with no bus
    // there it finds none and sends nothing.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (directory_.path() / "no-system-bus").string()).c_str(), 0);
    try {
        start();
        const fs::path root = directory_.path();
        const fs::path log = root / "log" / "harness.log";
        // Listing every escpr model takes seconds; the known model is tried first.
        try {
            addQueue(escprQueue, {"-m", escprModel});
        } catch (const std::runtime_error&) {
            addQueue(escprQueue, {"-m", driverModel(root / "bin/driver/escpr", "Epson-XP-850", log)});
        }
        addQueue(gutenprintQueue, {"-m", driverModel(gutenprintDriver(root / "bin/driver"), "canon-cp1300/expert", log)});
        addQueue(pwgRasterQueue, {"-m", pwgRasterModel});
    } catch (...) {
        stop();
        throw;
    }
}

PrivateCupsd::~PrivateCupsd() { stop(); }

void PrivateCupsd::setDeviceListingRefused(bool refused) {
    if (refused == deviceListingRefused_) return;
    deviceListingRefused_ = refused;
    stop();
    writeSchedulerConfiguration();
    start();
}

void PrivateCupsd::stop() noexcept {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void PrivateCupsd::pauseQueue(const std::string& queueName) const {
    if (runProgram({cupsdisableProgram, queueName}, directory_.path() / "log" / "harness.log") != 0)
        throw std::runtime_error("cupsdisable failed for " + queueName);
}

void PrivateCupsd::removeQueue(const std::string& queueName) const {
    if (runProgram({lpadminProgram, "-x", queueName}, directory_.path() / "log" / "harness.log") != 0)
        throw std::runtime_error("lpadmin could not remove " + queueName);
}

fs::path PrivateCupsd::outputFile(const std::string& queueName) const {
    return directory_.path() / "output" / (queueName + ".out");
}

void PrivateCupsd::addQueue(const std::string& queueName, const std::vector<std::string>& arguments,
                            const std::string& deviceURI) const {
    const std::string device = deviceURI.empty() ? "file:" + outputFile(queueName).string() : deviceURI;
    std::vector<std::string> argv = {lpadminProgram, "-p", queueName, "-E", "-v", device};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (runProgram(argv, directory_.path() / "log" / "harness.log") != 0)
        throw std::runtime_error("lpadmin could not add " + queueName + ": " + readFile(directory_.path() / "log" / "harness.log"));
}

void PrivateCupsd::replaceQueuePPD(const std::string& queueName, const std::string& text) const {
    writeText(directory_.path() / "conf" / "ppd" / (queueName + ".ppd"), text);
}

std::string PrivateCupsd::errorLog() const {
    try {
        return readFile(directory_.path() / "log" / "error_log");
    } catch (const std::runtime_error&) {
        return {};
    }
}

void PrivateCupsd::writeConfiguration() const {
    const fs::path root = directory_.path();
    for (const char* folder : {"conf", "cache", "state", "spool", "spool/tmp", "log", "output", "bin", "bin/backend",
                               "bin/daemon", "bin/driver"})
        fs::create_directories(root / folder);
    // Only what printing needs: filters, the driver lists, the helper daemons and the socket backend,
    // which prints to the one address a queue names (the loopback virtual printer) and lists nothing
    // when asked for devices. No backend that searches the network is there.
    fs::create_directory_symlink(fs::path(systemServerBin) / "filter", root / "bin/filter");
    fs::create_symlink(fs::path(systemServerBin) / "backend/socket", root / "bin/backend/socket");
    for (const char* daemon : {"cups-deviced", "cups-driverd", "cups-exec"})
        fs::create_symlink(fs::path(systemServerBin) / "daemon" / daemon, root / "bin/daemon" / daemon);
    fs::create_symlink(fs::path(systemServerBin) / "driver/escpr", root / "bin/driver/escpr");
    for (const auto& entry : fs::directory_iterator(fs::path(systemServerBin) / "driver")) {
        // The driver keeps its versioned name: cups-driverd finds it by the scheme of its model URIs.
        if (entry.path().filename().string().starts_with("gutenprint"))
            fs::create_symlink(entry.path(), root / "bin/driver" / entry.path().filename());
    }
    writeSchedulerConfiguration();
    writeText(root / "conf/cups-files.conf",
              "ServerRoot " + (root / "conf").string() + "\n"
              "CacheDir " + (root / "cache").string() + "\n"
              "StateDir " + (root / "state").string() + "\n"
              "RequestRoot " + (root / "spool").string() + "\n"
              "TempDir " + (root / "spool/tmp").string() + "\n"
              "ServerBin " + (root / "bin").string() + "\n"
              "DataDir /usr/share/cups\n"
              "DocumentRoot /usr/share/cups/doc-root\n"
              "AccessLog " + (root / "log/access_log").string() + "\n"
              "ErrorLog " + (root / "log/error_log").string() + "\n"
              "PageLog " + (root / "log/page_log").string() + "\n"
              "Printcap " + (root / "printcap").string() + "\n"
              "FileDevice Yes\n"
              "SystemGroup root\n");
}

void PrivateCupsd::writeSchedulerConfiguration() const {
    // No user of this name exists: the listing is refused to everyone who asks.
    const std::string deviceListingLimit = deviceListingRefused_ ? "  <Limit CUPS-Get-Devices>\n"
                                                                   "    AuthType Default\n"
                                                                   "    Require user zephrin-no-such-user\n"
                                                                   "  </Limit>\n"
                                                                 : "";
    writeText(directory_.path() / "conf/cupsd.conf",
              "LogLevel warn\n"
              // A fixed name spares the scheduler looking its host name up in DNS.
              "ServerName localhost\n"
              "Listen " + socketPath_.string() + "\n"
              "Browsing No\n"
              "BrowseLocalProtocols none\n"
              "WebInterface No\n"
              "DefaultAuthType Basic\n"
              "PreserveJobHistory Yes\n"
              // Job privacy stays at the scheduler's defaults, as on every installed system: a job's name
              // is shown only to a request that names the job's owner.
              "<Policy default>\n" +
                  deviceListingLimit +
              "  <Limit All>\n"
              "    Order deny,allow\n"
              "  </Limit>\n"
              "</Policy>\n");
}

void PrivateCupsd::start() {
    const fs::path root = directory_.path();
    const std::string conf = (root / "conf/cupsd.conf").string();
    const std::string files = (root / "conf/cups-files.conf").string();
    const std::string log = (root / "log/cupsd.out").string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork cupsd");
    if (pid == 0) {
        // The scheduler ends with the test process even when that process dies without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execl(cupsdProgram, cupsdProgram, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    waitUntilListening();
}

void PrivateCupsd::waitUntilListening() const {
    // A start-up wait, not a timing check: the scheduler usually listens within tens of milliseconds.
    for (int attempt = 0; attempt < 1500; ++attempt) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            throw std::runtime_error("cupsd ended at start-up: " + errorLog());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath_.string().copy(address.sun_path, sizeof address.sun_path - 1);
        const bool listening = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (listening) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("cupsd did not listen on " + socketPath_.string());
}

} // namespace zephrin::testing
