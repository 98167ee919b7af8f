// The bridge service's start-up time and idle cost with ten queues on the private scheduler, each on
// a loopback virtual printer of its own (so each counts as a present printer).
//
// Start-up: time from exec of the service to its "listening on" line, over several rounds; the
// same figure without the lpinfo run that queue discovery makes (timed on its own against the same
// scheduler), since that run's length is the scheduler's, not the service's. No Avahi daemon runs,
// so the Bonjour browse of discovery ends at once.
// The same start-up again with three of the ten queues on a socket printer at a loopback port that
// never completes a connection (its listener's queue is full), so each probe of them waits its whole
// time-out.
// Idle: one service left alone for the given minutes; its resident memory after the banner and at
// the end, and its CPU time per minute of idling, its own and with the tools it ran (lpstat, lpinfo).
//
// Usage: startup-benchmark [idle minutes] [start-up rounds]
#include "Support/BridgeServiceProcess.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/VirtualPrinter.hpp"
#include "ZephrinBridgeShared/Support/ChildProcess.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>
#include <vector>

namespace {

using namespace zephrin::testing;
using Clock = std::chrono::steady_clock;

constexpr int queueCount = 10;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Resident memory in KiB, from /proc/<pid>/status.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// CPU seconds of the process (user and system) and of its reaped children, from /proc/<pid>/stat.
struct CPUTime {
    double own = 0;
    double withChildren = 0;
};

CPUTime cpuTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name in parentheses, which may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // utime, stime, cutime, cstime are fields 14 to 17, the 12th to 15th after the name.
    const double utime = std::stod(values[11]) / tick, stime = std::stod(values[12]) / tick;
    const double cutime = std::stod(values[13]) / tick, cstime = std::stod(values[14]) / tick;
    return {utime + stime, utime + stime + cutime + cstime};
}

// A loopback TCP port whose listener never accepts and whose queue one connection already fills:
// a further connection attempt waits until its own time-out, as with a switched-off network printer.
class SilentSocketPrinter {
public:
    SilentSocketPrinter() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), filler_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot make a silent loopback printer");
        port_ = ntohs(address.sin_port);
    }
    ~SilentSocketPrinter() {
        ::close(filler_);
        ::close(listener_);
    }
    SilentSocketPrinter(const SilentSocketPrinter&) = delete;
    SilentSocketPrinter& operator=(const SilentSocketPrinter&) = delete;

    std::string deviceURI() const { return "socket://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_;
    int filler_;
    int port_ = 0;
};

std::string queueName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "Bench_Printer_%02d", index);
    return name;
}

// The start-up times of rounds services, exec to the listening line, in milliseconds; the published
// queues of the last go to publishedQueues. Empty when a service did not listen.
std::vector<double> startUpTimes(int rounds, std::string& publishedQueues) {
    std::vector<double> startTimes;
    for (int round = 0; round < rounds; ++round) {
        TemporaryDirectory home;
        const auto start = Clock::now();
        BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0"}, home.path());
        if (!service.awaitOutputLine("ZephrinDodIzozud listening on")) {
            std::fprintf(stderr, "the service did not listen:\n%s%s", service.standardOutput().c_str(), service.standardError().c_str());
            return {};
        }
        startTimes.push_back(milliseconds(Clock::now() - start));
        service.awaitBanner();
        publishedQueues = service.publishedQueues();
    }
    return startTimes;
}

} // namespace

int main(int argc, char** argv) {
    const double idleMinutes = argc > 1 ? std::stod(argv[1]) : 10;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;

    const PrivateCupsd& cupsd = PrivateCupsd::shared();
    std::vector<std::unique_ptr<VirtualPrinter>> printers;
    for (int index = 1; index <= queueCount; ++index) {
        printers.push_back(std::make_unique<VirtualPrinter>());
        cupsd.addQueue(queueName(index), {"-m", PrivateCupsd::pwgRasterModel}, printers.back()->deviceURI());
    }

    std::vector<double> lpinfoTimes;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        zephrin::runChildProcess("/usr/sbin/lpinfo", {"-v"}, 30.0);
        lpinfoTimes.push_back(milliseconds(Clock::now() - start));
    }

    std::string publishedQueues;
    const std::vector<double> startTimes = startUpTimes(rounds, publishedQueues);
    if (startTimes.empty()) return 1;
    const double lpinfo = median(lpinfoTimes);
    std::printf("queues published: %s\n", publishedQueues.c_str());
    std::printf("start-up, exec to listening line, median of %d: %.1f ms (min %.1f, max %.1f)\n", rounds, median(startTimes),
                *std::min_element(startTimes.begin(), startTimes.end()), *std::max_element(startTimes.begin(), startTimes.end()));
    std::printf("lpinfo -v alone, median: %.1f ms\n", lpinfo);
    std::printf("start-up without the lpinfo run: %.1f ms (goal 150 ms)\n", median(startTimes) - lpinfo);
    std::fflush(stdout);

    {
        std::vector<std::unique_ptr<SilentSocketPrinter>> silent;
        for (int index = 1; index <= 3; ++index) {
            silent.push_back(std::make_unique<SilentSocketPrinter>());
            cupsd.addQueue(queueName(index), {"-m", PrivateCupsd::pwgRasterModel}, silent.back()->deviceURI());
        }
        const std::vector<double> silentTimes = startUpTimes(rounds, publishedQueues);
        if (silentTimes.empty()) return 1;
        std::printf("with 3 of the 10 on silent socket printers (probe time-out 800 ms), median of %d: %.1f ms (min %.1f, max %.1f)\n", rounds,
                    median(silentTimes), *std::min_element(silentTimes.begin(), silentTimes.end()),
                    *std::max_element(silentTimes.begin(), silentTimes.end()));
        std::printf("  without the lpinfo run and one probe time-out: %.1f ms (goal 150 ms)\n", median(silentTimes) - lpinfo - 800.0);
        std::fflush(stdout);
        for (int index = 1; index <= 3; ++index)
            cupsd.addQueue(queueName(index), {"-m", PrivateCupsd::pwgRasterModel}, printers[static_cast<std::size_t>(index - 1)]->deviceURI());
    }

    TemporaryDirectory home;
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0"}, home.path());
    service.awaitBanner();
    // The immediate scan and the first timed one have run by then.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long residentAtStart = residentKiB(service.pid());
    const CPUTime cpuAtStart = cpuTime(service.pid());
    std::this_thread::sleep_for(std::chrono::duration<double, std::ratio<60>>(idleMinutes));
    const long residentAtEnd = residentKiB(service.pid());
    const CPUTime cpuAtEnd = cpuTime(service.pid());
    std::printf("resident memory after start: %.1f MiB; after %g idle minutes: %.1f MiB\n", residentAtStart / 1024.0, idleMinutes,
                residentAtEnd / 1024.0);
    std::printf("CPU per idle minute: %.3f s of the service, %.3f s with the tools it ran\n", (cpuAtEnd.own - cpuAtStart.own) / idleMinutes,
                (cpuAtEnd.withChildren - cpuAtStart.withChildren) / idleMinutes);
    return 0;
}
