#include "DurablePrintJobKill/DurablePrintJobKillRounds.hpp"

#include "DurablePrintJobKill/JournalPrintSystemPort.hpp"
#include "Support/PrintTestDocuments.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/VirtualPrinter.hpp"
#include "ZephrinBridgeShared/Support/AtomicFile.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"

#include <cups/cups.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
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

// A record of the CUPS rounds: one PDF page, written before the record as acceptance stages its pages.
Record makeCUPSRecord(const fs::path& folder, const std::string& id, const std::string& queueName,
                      std::chrono::system_clock::time_point now) {
    Record record = makeRecord(folder, id, now);
    const fs::path page = fs::path(record.stagingDirectoryPath) / "page-0.pdf";
    fs::create_directories(page.parent_path());
    writeTestPDF(page);
    record.queueName = queueName;
    record.documents = {{0, page.string(), "application/pdf"}};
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

// The jobs that printed, by job name: each name's print system job ids in the order they were made.
using PrintedJobs = std::map<std::string, std::vector<std::int64_t>>;

// Checks that every accepted job printed exactly once and every record is spooled with that job.
void checkExactlyOnce(const fs::path& folder, const PrintedJobs& printedByName, DurablePrintJobKillReport& report) {
    for (const auto& [jobName, jobIDs] : printedByName) {
        report.submittedJobs += jobIDs.size();
        if (jobIDs.size() > 1) report.faults.push_back("printed " + std::to_string(jobIDs.size()) + " times: " + jobName);
    }
    std::set<std::string> accepted;
    for (const std::string& id : completeLines(folder / acceptedFileName)) accepted.insert(id);
    report.acceptedJobs = accepted.size();

    BridgeDurablePrintJobStore store([&folder] { return jobsFolder(folder); }, systemWallClock());
    for (const std::string& id : accepted) {
        const auto printed = printedByName.find(jobNameOf(id));
        if (printed == printedByName.end()) report.faults.push_back("accepted but never printed: " + id);
        const std::optional<Record> record = store.record(id);
        if (!record) {
            report.faults.push_back("accepted but no record: " + id);
            continue;
        }
        const std::string expected = printed == printedByName.end() ? "" : std::to_string(printed->second.front());
        if (record->state != Record::State::spooled || record->cupsJobID != expected) {
            report.faults.push_back("record " + id + " is " + std::string(rawValue(record->state)) + " with job " +
                                    record->cupsJobID.value_or("none") + ", printed as " + expected);
        } else if (printed->second.size() == 1) {
            ++report.exactlyOnceJobs;
        }
    }
    if (!store.resumableRecords().empty()) report.faults.push_back("records left to hand over after the last round");
}

// The journal's jobs by name.
PrintedJobs journalJobs(const fs::path& folder) {
    PrintedJobs printed;
    for (const auto& [jobID, jobName] : JournalPrintSystemPort::readJournal(folder / journalFileName))
        printed[jobName].push_back(jobID);
    return printed;
}

// A CUPS client whose rate limits never stop the harness's polling: its clock jumps a day on every read.
const ZRCUPSClient& pollingCUPSClient() {
    static std::chrono::steady_clock::time_point pollTime{};
    static ZRCUPSRateLimiter limiter([] { return pollTime += std::chrono::hours(24); });
    static const ZRCUPSClient client(limiter);
    return client;
}

// Waits until CUPS has no unfinished job on the queue; false when the limit passes first.
bool waitUntilCUPSIsIdle(const std::string& queueName, std::chrono::seconds limit) {
    const SteadyClock::time_point end = SteadyClock::now() + limit;
    while (!pollingCUPSClient().jobs(queueName, "not-completed").empty()) {
        if (SteadyClock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The queue's jobs that CUPS printed (state completed), by name.
PrintedJobs completedCUPSJobs(const std::string& queueName) {
    PrintedJobs printed;
    for (const nlohmann::json& job : pollingCUPSClient().jobs(queueName, "all"))
        if (job.value("job-state", 0) == IPP_JSTATE_COMPLETED)
            printed[job.value("job-name", "")].push_back(job.value("job-id", std::int64_t{0}));
    for (auto& [name, jobIDs] : printed) std::sort(jobIDs.begin(), jobIDs.end());
    return printed;
}

// The child's work over a print system: resumes what earlier rounds left, accepts newJobs jobs of round
// (each reported in "accepted.txt" once its record is written) and waits until none is left to hand over.
int runChild(const fs::path& folder, int round, int newJobs, std::shared_ptr<PrintSystemPort> printSystem,
             const std::function<Record(const std::string&, std::chrono::system_clock::time_point)>& makeJob) {
    auto store = std::make_shared<BridgeDurablePrintJobStore>([&folder] { return jobsFolder(folder); }, systemWallClock());
    auto queue = std::make_shared<SerialQueue>(std::string(BridgeDurablePrintJobWorker::queueLabel));
    auto worker = std::make_shared<BridgeDurablePrintJobWorker>(store, std::move(printSystem), std::make_shared<IgnoringJobTracker>(), queue);
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 2;

    worker->resumePendingJobs();
    for (int index = 0; index < newJobs; ++index) {
        const std::string id = helperJobID(round, index);
        store->createIfAbsent(id, [&](auto now) { return makeJob(id, now); });
        appendLine(folder / acceptedFileName, id);
        worker->schedule(id);
    }
    // A print system that refuses for a while (CUPS's rate limit) has the worker retry later: the jobs
    // are done once none is left to hand over, or after a bounded wait.
    const SteadyClock::time_point end = SteadyClock::now() + std::chrono::minutes(5);
    runAndWait(*queue, [] {});
    while (!store->resumableRecords().empty() && SteadyClock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        runAndWait(*queue, [] {});
    }
    return 0;
}

} // namespace

int runDurablePrintJobKillChild(const fs::path& folder, int round, int newJobs) {
    return runChild(folder, round, newJobs, std::make_shared<JournalPrintSystemPort>(folder / journalFileName),
                    [&folder](const std::string& id, auto now) { return makeRecord(folder, id, now); });
}

int runDurablePrintJobKillChildOnCUPS(const fs::path& folder, int round, int newJobs, const std::string& queueName,
                                      bool killAtJobCreation) {
    ZRCUPSClient::JobCreatedHook hook;
    if (killAtJobCreation) hook = [](std::int64_t) { ::kill(::getpid(), SIGKILL); };
    auto client = std::make_shared<const ZRCUPSClient>(ZRCUPSRateLimiter::shared(), std::move(hook));
    return runChild(folder, round, newJobs, std::make_shared<CUPSPrintSystemAdapter>(client, nullptr),
                    [&](const std::string& id, auto now) { return makeCUPSRecord(folder, id, queueName, now); });
}

std::string DurablePrintJobKillReport::summary() const {
    std::ostringstream text;
    text << "seed " << seed << ": " << rounds << " rounds, " << killedRounds << " killed, " << acceptedJobs
         << " jobs accepted, " << submittedJobs << " submitted, " << exactlyOnceJobs << " of " << acceptedJobs
         << " printed exactly once, " << seconds << " s";
    for (const std::string& fault : faults) text << "\n  " << fault;
    return text.str();
}

namespace {

// The arguments of a child for one round: its round number, new jobs and whether it is to kill itself.
using ChildArguments = std::function<std::vector<std::string>(int round, int newJobs, bool killsItself)>;

// Runs the rounds of the options with children started with these arguments; the checks are the caller's.
void runRounds(const DurablePrintJobKillOptions& options, const ChildArguments& childArguments, DurablePrintJobKillReport& report) {
    report.seed = options.seed;
    std::mt19937_64 random(options.seed);
    const auto runRound = [&](int round, int newJobs, std::optional<SteadyClock::duration> killAfter, bool killsItself) {
        ++report.rounds;
        Child child(options.childProgram, childArguments(round, newJobs, killsItself));
        const bool ready = child.waitUntilReady();
        const SteadyClock::time_point readyAt = SteadyClock::now();
        if (ready && killAfter) {
            std::this_thread::sleep_for(*killAfter);
            child.kill();
        }
        const int status = child.wait();
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && (killAfter || killsItself)) {
            ++report.killedRounds;
        } else if (!ready || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            report.faults.push_back("round " + std::to_string(round) + ": child ended with " + describeStatus(status));
        }
        return SteadyClock::now() - readyAt;
    };

    int round = 0;
    std::int64_t killWithinMicroseconds = options.killWithin ? options.killWithin->count() : 0;
    if (!options.killWithin && !options.killAtJobCreation) {
        // A first round that is not killed tells how long the work takes: kills fall within that time.
        const SteadyClock::duration work = runRound(round++, options.jobsPerRound, std::nullopt, false);
        killWithinMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(work).count();
    }
    std::uniform_int_distribution<std::int64_t> moment(0, std::max<std::int64_t>(1, killWithinMicroseconds));
    const int roundsPerAttempt = options.restartAfterEachKill ? 2 : 1;
    while (report.killedRounds < options.killedRounds && report.faults.empty() &&
           round <= options.killedRounds * maximumRoundsPerKill * roundsPerAttempt) {
        if (options.killAtJobCreation) {
            runRound(round++, options.jobsPerRound, std::nullopt, true);
        } else {
            runRound(round++, options.jobsPerRound, std::chrono::microseconds(moment(random)), false);
        }
        // A restart that runs to its end hands over what the kill left, so each kill is judged alone.
        if (options.restartAfterEachKill) runRound(round++, 0, std::nullopt, false);
    }
    if (report.killedRounds < options.killedRounds)
        report.faults.push_back("only " + std::to_string(report.killedRounds) + " rounds were killed");

    // The last round is not killed: it hands over whatever the killed ones left.
    runRound(round++, 0, std::nullopt, false);
}

} // namespace

DurablePrintJobKillReport runDurablePrintJobKillRounds(const DurablePrintJobKillOptions& options) {
    DurablePrintJobKillReport report;
    const SteadyClock::time_point start = SteadyClock::now();
    runRounds(options, [&](int round, int newJobs, bool) {
        return std::vector<std::string>{"child", options.folder.string(), std::to_string(round), std::to_string(newJobs)};
    }, report);
    report.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    checkExactlyOnce(options.folder, journalJobs(options.folder), report);
    return report;
}

DurablePrintJobKillReport runDurablePrintJobKillRoundsOnCUPS(const DurablePrintJobKillOptions& options) {
    PrivateCupsd& cupsd = PrivateCupsd::shared();
    // libcups keeps the server name per thread once read; forget one read before CUPS_SERVER was set.
    cupsSetServer(nullptr);
    const VirtualPrinter printer;
    // A queue of this run's own: job names are matched within one queue.
    const std::string queueName = "Zephrin_Kill_" + std::to_string(options.seed % 1000000007);
    cupsd.addQueue(queueName, {"-m", PrivateCupsd::pwgRasterModel}, printer.deviceURI());

    DurablePrintJobKillReport report;
    const SteadyClock::time_point start = SteadyClock::now();
    runRounds(options, [&](int round, int newJobs, bool killsItself) {
        return std::vector<std::string>{"cups-child", options.folder.string(), std::to_string(round), std::to_string(newJobs),
                                        queueName, killsItself ? "kill-at-job-creation" : "run"};
    }, report);
    // Printing goes through filters: a generous bound, never a timing check.
    const auto limit = std::chrono::seconds(60 + 5 * report.rounds * std::max(1, options.jobsPerRound));
    if (!waitUntilCUPSIsIdle(queueName, limit))
        report.faults.push_back("CUPS still holds unfinished jobs: " + pollingCUPSClient().jobs(queueName, "not-completed").dump());
    const PrintedJobs printed = completedCUPSJobs(queueName);
    std::size_t completed = 0;
    for (const auto& [name, jobIDs] : printed) completed += jobIDs.size();
    const std::size_t copies = printer.waitForJobs(completed, limit).size();
    if (copies != completed)
        report.faults.push_back("CUPS printed " + std::to_string(completed) + " jobs, the printer received " + std::to_string(copies));
    report.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    checkExactlyOnce(options.folder, printed, report);
    return report;
}

} // namespace zephrin::testing
