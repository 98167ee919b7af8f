// The kill test of the durable jobs: a child process accepts jobs into a durable job store and works
// through them with the worker over a journal print system (JournalPrintSystemPort), and is killed
// with SIGKILL at a random moment of its work, round after round; a last round runs to its end. Then
// every job the child reported accepted must have reached the print system exactly once, and every
// record must be spooled with the job the print system holds under its name.
//
// The same rounds run against CUPS itself: the test harness's private scheduler with a queue that
// prints to a loopback virtual printer, the child submitting through the real CUPS client. There every
// accepted job must have printed exactly once (one completed CUPS job of its name, one copy at the
// printer), whatever moment of its submission the kill hit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephrin::testing {

// The child's work in folder: resumes what earlier rounds left, accepts newJobs jobs of round (each
// reported in "accepted.txt" once its record is written), waits until no job is left to hand over (at
// most five minutes) and returns 0. Writes "ready\n" to standard output once its store and worker exist.
int runDurablePrintJobKillChild(const std::filesystem::path& folder, int round, int newJobs);

// The same over CUPS: the jobs print one PDF page each on queueName through the CUPS client. With
// killAtJobCreation the child kills itself with SIGKILL once CUPS has created a job, before its document.
int runDurablePrintJobKillChildOnCUPS(const std::filesystem::path& folder, int round, int newJobs,
                                      const std::string& queueName, bool killAtJobCreation);

struct DurablePrintJobKillOptions {
    // The program that runs runDurablePrintJobKillChild for "child <folder> <round> <new jobs>".
    std::filesystem::path childProgram;
    // An empty folder for the rounds.
    std::filesystem::path folder;
    int killedRounds = 50;
    int jobsPerRound = 4;
    std::uint64_t seed = 0;
    // Kills fall within this time after the child is ready; when absent, within the time an unkilled
    // first round takes.
    std::optional<std::chrono::microseconds> killWithin;
    // Over CUPS only: the killed rounds' children kill themselves between a job's creation and its
    // document instead of being killed at a random moment.
    bool killAtJobCreation = false;
    // Each killed round is followed by one that runs to its end (a restart after the kill), so that
    // jobs left over do not pile up behind CUPS's rate limit of submissions.
    bool restartAfterEachKill = false;
};

struct DurablePrintJobKillReport {
    std::uint64_t seed = 0;
    int rounds = 0;
    int killedRounds = 0;
    std::size_t acceptedJobs = 0;
    // Jobs the print system holds (over CUPS: the CUPS jobs that printed).
    std::size_t submittedJobs = 0;
    // Accepted jobs that reached the print system once, their record spooled with that job.
    std::size_t exactlyOnceJobs = 0;
    double seconds = 0;
    // Each fault found, one line each; empty when every accepted job reached the print system once.
    std::vector<std::string> faults;

    // A few lines for a person: the figures and the faults.
    std::string summary() const;
};

// Runs the rounds; a child that cannot be started, ends otherwise than killed or with 0, or too few
// rounds killed are faults of the report. Throws std::system_error when no process can be started.
DurablePrintJobKillReport runDurablePrintJobKillRounds(const DurablePrintJobKillOptions& options);

// The rounds over CUPS: starts the harness's private scheduler (or takes the running one) and a virtual
// printer, adds a queue of its own, runs the rounds, waits until CUPS has finished every job and the
// printer has every copy (a bounded wait), and checks. A scheduler that cannot start throws
// std::runtime_error.
DurablePrintJobKillReport runDurablePrintJobKillRoundsOnCUPS(const DurablePrintJobKillOptions& options);

} // namespace zephrin::testing
