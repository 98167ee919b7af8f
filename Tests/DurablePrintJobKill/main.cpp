// The kill test's program. "child <folder> <round> <new jobs>": one child round of the kill test.
// "rounds <folder> <killed rounds> <jobs per round> [seed]": runs the kill test itself (re-running this
// program as its children), prints the report and exits 1 when a job was lost or printed twice.
// "cups-rounds <folder> <killed rounds> <jobs per round> <kill within milliseconds> [seed]": the same
// against a private CUPS scheduler and a loopback printer, with "cups-child" rounds.
#include "DurablePrintJobKill/DurablePrintJobKillRounds.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

int main(int argc, char** argv) {
    using namespace zephrin::testing;
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "child" && argc == 5) return runDurablePrintJobKillChild(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
        if (mode == "cups-child" && argc == 7)
            return runDurablePrintJobKillChildOnCUPS(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), argv[5],
                                                     std::string(argv[6]) == "kill-at-job-creation");
        if (mode == "cups-rounds" && (argc == 6 || argc == 7)) {
            DurablePrintJobKillOptions options;
            options.childProgram = "/proc/self/exe";
            options.folder = argv[2];
            options.killedRounds = std::stoi(argv[3]);
            options.jobsPerRound = std::stoi(argv[4]);
            options.killWithin = std::chrono::milliseconds(std::stoi(argv[5]));
            options.restartAfterEachKill = true;
            options.seed = argc == 7 ? std::stoull(argv[6]) : std::random_device{}();
            const DurablePrintJobKillReport report = runDurablePrintJobKillRoundsOnCUPS(options);
            std::printf("%s\n", report.summary().c_str());
            return report.faults.empty() ? 0 : 1;
        }
        if (mode == "rounds" && (argc == 5 || argc == 6)) {
            DurablePrintJobKillOptions options;
            options.childProgram = "/proc/self/exe";
            options.folder = argv[2];
            options.killedRounds = std::stoi(argv[3]);
            options.jobsPerRound = std::stoi(argv[4]);
            options.seed = argc == 6 ? std::stoull(argv[5]) : std::random_device{}();
            const DurablePrintJobKillReport report = runDurablePrintJobKillRounds(options);
            std::printf("%s\n", report.summary().c_str());
            return report.faults.empty() ? 0 : 1;
        }
        std::fprintf(stderr, "usage: %s child <folder> <round> <new jobs>\n"
                             "       %s rounds <empty folder> <killed rounds> <jobs per round> [seed]\n"
                             "       %s cups-rounds <empty folder> <killed rounds> <jobs per round> <kill within ms> [seed]\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "durable-print-job-kill: %s\n", error.what());
        return 2;
    }
}
