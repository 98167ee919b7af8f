// The kill test of the durable jobs: a child process accepts jobs into a durable job store and works
// through them with the worker over a journal print system (JournalPrintSystemPort), and is killed
// with SIGKILL at a random moment of its work, round after round; a last round runs to its end. Then
// every job the child reported accepted must have reached the print system exactly once, and every
// record must be spooled with the job the print system holds under its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zephrin::testing {

// The child's work in folder: resumes what earlier rounds left, accepts newJobs jobs of round (each
// reported in "accepted.txt" once its record is written), waits until the worker is idle and returns
// 0. Writes "ready\n" to standard output once its store and worker exist.
int runDurablePrintJobKillChild(const std::filesystem::path& folder, int round, int newJobs);

struct DurablePrintJobKillOptions {
    // The program that runs runDurablePrintJobKillChild for "child <folder> <round> <new jobs>".
    std::filesystem::path childProgram;
    // An empty folder for the rounds.
    std::filesystem::path folder;
    int killedRounds = 50;
    int jobsPerRound = 4;
    std::uint64_t seed = 0;
};

struct DurablePrintJobKillReport {
    std::uint64_t seed = 0;
    int rounds = 0;
    int killedRounds = 0;
    std::size_t acceptedJobs = 0;
    std::size_t submittedJobs = 0;
    double seconds = 0;
    // Each fault found, one line each; empty when every accepted job reached the print system once.
    std::vector<std::string> faults;

    // A few lines for a person: the figures and the faults.
    std::string summary() const;
};

// Runs the rounds; a child that cannot be started, ends otherwise than killed or with 0, or too few
// rounds killed are faults of the report. Throws std::system_error when no process can be started.
DurablePrintJobKillReport runDurablePrintJobKillRounds(const DurablePrintJobKillOptions& options);

} // namespace zephrin::testing
