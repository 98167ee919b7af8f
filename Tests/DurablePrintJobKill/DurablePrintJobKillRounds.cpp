#include "DurablePrintJobKill/DurablePrintJobKillRounds.hpp"

#include "DurablePrintJobKill/JournalPrintSystemPort.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace zephrin::testing {

namespace fs = std::filesystem;
using Record = BridgeDurablePrintJobRecord;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* acceptedFileName = "accepted.txt";
constexpr const char* journalFileName = "cups-journal.txt";
// A killed round leaves work for the next; this many unkilled rounds in a row at most before giving up.
constexpr int maximumRoundsPerKill = 4;

class IgnoringJobTracker final : public BridgeJobTracking {
public:
    void track(const BridgeJobTrackingValues&) override {}
    void update(const std::string&, const std::string&, BridgeJobState, std::optional<bool>) override {}
};

fs::path jobsFolder(const fs::path& folder) { return folder / "jobs"; }

std::string helperJobID(int round, int index) {
    char text[32];
    std::snprintf(text, sizeof text, "helper-%08x%08x", static_cast<unsigned>(round), static_cast<unsigned>(index));
    return text;
}

// The tagged job name of a job, unique to it.
std::string jobNameOf(const std::string& helperJobID) { return "Kill round [ZR-" + helperJobID.substr(7) + "]"; }

Record makeRecord(const fs::path& folder, const std::string& id, std::chrono::system_clock::time_point now) {
    const fs::path jobFolder = jobsFolder(folder) / ("job-" + id);
    Record record;
    record.helperJobID = id;
    record.submissionID = id;
    record.stagingDirectoryPath = jobFolder.string();
    record.queueName = "Kill_Queue";
    record.jobName = jobNameOf(id);
    record.documents = {{0, (jobFolder / "page-0.jpg").string(), "image/jpeg"}};
    record.paperSize = "A4";
    record.paperType = "plain";
    record.printQuality = "normal";
    record.payloadBytes = 1;
    record.createdAt = now;
    record.updatedAt = now;
    return record;
}

// Appends one line with one write.
void appendLine(const fs::path& file, const std::string& text) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
    const std::string line = text + "\n";
    const ssize_t written = ::write(descriptor, line.data(), line.size());
    ::close(descriptor);
    if (written != static_cast<ssize_t>(line.size())) throw std::system_error(errno, std::generic_category(), "append");
}

// The complete lines of a file.
std::vector<std::string> completeLines(const fs::path& file) {
    const std::string text = readFileIfPresent(file).value_or("");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// One child process with a pipe from its standard output.
class Child {
public:
    Child(const fs::path& program, const std::vector<std::string>& arguments) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        std::vector<std::string> storage{program.string()};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int result = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        output_ = pipe[0];
        if (result != 0) {
            ::close(output_);
            throw std::system_error(result, std::generic_category(), "spawn " + program.string());
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the child's "ready" line; false when its output ended first.
    bool waitUntilReady() const {
        std::string text;
        char buffer[64];
        while (text.find('\n') == std::string::npos) {
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text.starts_with("ready");
    }
    void kill() const { ::kill(pid_, SIGKILL); }
    // Waits for the end; the wait status.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// "exit 3" or "signal 6" for a wait status.
std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Checks that every accepted job reached the journal once and every record is spooled with it.
void checkExactlyOnce(const fs::path& folder, DurablePrintJobKillReport& report) {
    std::map<std::string, std::int64_t> journalByName;
    for (const auto& [jobID, jobName] : JournalPrintSystemPort::readJournal(folder / journalFileName)) {
        ++report.submittedJobs;
        if (!journalByName.emplace(jobName, jobID).second) report.faults.push_back("printed twice: " + jobName);
    }
    std::set<std::string> accepted;
    for (const std::string& id : completeLines(folder / acceptedFileName)) accepted.insert(id);
    report.acceptedJobs = accepted.size();
    for (const std::string& id : accepted)
        if (journalByName.count(jobNameOf(id)) == 0) report.faults.push_back("accepted but never printed: " + id);

    BridgeDurablePrintJobStore store([&folder] { return jobsFolder(folder); }, systemWallClock());
    for (const std::string& id : accepted) {
        const std::optional<Record> record = store.record(id);
        if (!record) {
            report.faults.push_back("accepted but no record: " + id);
            continue;
        }
        const auto printed = journalByName.find(record->jobName);
        const std::string expected = printed == journalByName.end() ? "" : std::to_string(printed->second);
        if (record->state != Record::State::spooled || record->cupsJobID != expected)
            report.faults.push_back("record " + id + " is " + std::string(rawValue(record->state)) + " with job " +
                                    record->cupsJobID.value_or("none") + ", printed as " + expected);
    }
    if (!store.resumableRecords().empty()) report.faults.push_back("records left to hand over after the last round");
}

} // namespace

int runDurablePrintJobKillChild(const fs::path& folder, int round, int newJobs) {
    auto store = std::make_shared<BridgeDurablePrintJobStore>([&folder] { return jobsFolder(folder); }, systemWallClock());
    auto printSystem = std::make_shared<JournalPrintSystemPort>(folder / journalFileName);
    auto queue = std::make_shared<SerialQueue>(std::string(BridgeDurablePrintJobWorker::queueLabel));
    auto worker = std::make_shared<BridgeDurablePrintJobWorker>(store, printSystem, std::make_shared<IgnoringJobTracker>(), queue);
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 2;

    worker->resumePendingJobs();
    for (int index = 0; index < newJobs; ++index) {
        const std::string id = helperJobID(round, index);
        store->createIfAbsent(id, [&](auto now) { return makeRecord(folder, id, now); });
        appendLine(folder / acceptedFileName, id);
        worker->schedule(id);
    }
    // The journal never refuses, so nothing is retried: the jobs are done when this task has run.
    runAndWait(*queue, [] {});
    return 0;
}

std::string DurablePrintJobKillReport::summary() const {
    std::ostringstream text;
    text << "seed " << seed << ": " << rounds << " rounds, " << killedRounds << " killed, " << acceptedJobs
         << " jobs accepted, " << submittedJobs << " submitted, " << seconds << " s";
    for (const std::string& fault : faults) text << "\n  " << fault;
    return text.str();
}

DurablePrintJobKillReport runDurablePrintJobKillRounds(const DurablePrintJobKillOptions& options) {
    DurablePrintJobKillReport report;
    report.seed = options.seed;
    std::mt19937_64 random(options.seed);
    const SteadyClock::time_point start = SteadyClock::now();
    const auto runRound = [&](int round, int newJobs, std::optional<SteadyClock::duration> killAfter) {
        ++report.rounds;
        Child child(options.childProgram, {"child", options.folder.string(), std::to_string(round), std::to_string(newJobs)});
        const bool ready = child.waitUntilReady();
        const SteadyClock::time_point readyAt = SteadyClock::now();
        if (ready && killAfter) {
            std::this_thread::sleep_for(*killAfter);
            child.kill();
        }
        const int status = child.wait();
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && killAfter) {
            ++report.killedRounds;
        } else if (!ready || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            report.faults.push_back("round " + std::to_string(round) + ": child ended with " + describeStatus(status));
        }
        return SteadyClock::now() - readyAt;
    };

    // A first round that is not killed tells how long the work takes: kills fall within that time.
    int round = 0;
    const SteadyClock::duration work = runRound(round++, options.jobsPerRound, std::nullopt);
    const auto workMicroseconds = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(work).count());
    std::uniform_int_distribution<std::int64_t> moment(0, workMicroseconds);
    while (report.killedRounds < options.killedRounds && report.faults.empty() &&
           round <= options.killedRounds * maximumRoundsPerKill)
        runRound(round++, options.jobsPerRound, std::chrono::microseconds(moment(random)));
    if (report.killedRounds < options.killedRounds)
        report.faults.push_back("only " + std::to_string(report.killedRounds) + " rounds were killed");

    // The last round is not killed: it hands over whatever the killed ones left.
    runRound(round++, 0, std::nullopt);
    report.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    checkExactlyOnce(options.folder, report);
    return report;
}

} // namespace zephrin::testing
