// The bridge service's start-up time and idle cost with ten queues on the private scheduler, each on
// a loopback virtual printer of its own (so each counts as a present printer).
//
// Start-up: time from exec of the service to its "listening on" line, over several rounds; the
// same figure without the lpinfo run that queue discovery makes (timed on its own against the same
// scheduler), since that run's length is the scheduler's, not the service's. No Avahi daemon runs,
// so the Bonjour browse of discovery ends at once.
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
#include <unistd.h>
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

} // namespace

int main(int argc, char** argv) {
    const int idleMinutes = argc > 1 ? std::stoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;

    const PrivateCupsd& cupsd = PrivateCupsd::shared();
    std::vector<std::unique_ptr<VirtualPrinter>> printers;
    for (int index = 1; index <= queueCount; ++index) {
        printers.push_back(std::make_unique<VirtualPrinter>());
        char name[32];
        std::snprintf(name, sizeof name, "Bench_Printer_%02d", index);
        cupsd.addQueue(name, {"-m", PrivateCupsd::pwgRasterModel}, printers.back()->deviceURI());
    }

    std::vector<double> lpinfoTimes;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        zephrin::runChildProcess("/usr/sbin/lpinfo", {"-v"}, 30.0);
        lpinfoTimes.push_back(milliseconds(Clock::now() - start));
    }

    std::vector<double> startTimes;
    std::string publishedQueues;
    for (int round = 0; round < rounds; ++round) {
        TemporaryDirectory home;
        const auto start = Clock::now();
        BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0"}, home.path());
        if (!service.awaitOutputLine("ZephrinDodIzozud listening on")) {
            std::fprintf(stderr, "the service did not listen:\n%s%s", service.standardOutput().c_str(), service.standardError().c_str());
            return 1;
        }
        startTimes.push_back(milliseconds(Clock::now() - start));
        service.awaitBanner();
        publishedQueues = service.publishedQueues();
    }
    const double lpinfo = median(lpinfoTimes);
    std::printf("queues published: %s\n", publishedQueues.c_str());
    std::printf("start-up, exec to listening line, median of %d: %.1f ms (min %.1f, max %.1f)\n", rounds, median(startTimes),
                *std::min_element(startTimes.begin(), startTimes.end()), *std::max_element(startTimes.begin(), startTimes.end()));
    std::printf("lpinfo -v alone, median: %.1f ms\n", lpinfo);
    std::printf("start-up without the lpinfo run: %.1f ms (goal 150 ms)\n", median(startTimes) - lpinfo);
    std::fflush(stdout);

    TemporaryDirectory home;
    BridgeServiceProcess service(ZEPHRIN_SERVICE_PROGRAM, {"--port", "0"}, home.path());
    service.awaitBanner();
    // The immediate scan and the first timed one have run by then.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long residentAtStart = residentKiB(service.pid());
    const CPUTime cpuAtStart = cpuTime(service.pid());
    std::this_thread::sleep_for(std::chrono::minutes(idleMinutes));
    const long residentAtEnd = residentKiB(service.pid());
    const CPUTime cpuAtEnd = cpuTime(service.pid());
    std::printf("resident memory after start: %.1f MiB; after %d idle minutes: %.1f MiB\n", residentAtStart / 1024.0, idleMinutes,
                residentAtEnd / 1024.0);
    std::printf("CPU per idle minute: %.3f s of the service, %.3f s with the tools it ran\n", (cpuAtEnd.own - cpuAtStart.own) / idleMinutes,
                (cpuAtEnd.withChildren - cpuAtStart.withChildren) / idleMinutes);
    return 0;
}
