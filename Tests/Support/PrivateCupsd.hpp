// A private CUPS scheduler for the tests of one executable: its own ServerRoot, cache, spool, state and log
// folders in a temporary folder, a Unix socket as its only listener, no browsing, and a ServerBin whose
// only backend is socket (it connects to the one address a queue names and searches nothing), so
// nothing it does can reach the network. Queues print to files through
// Debian's drivers. Started as a child process on first use and stopped by its process id when the
// process ends (or with the thread that first used it, so make that the main thread). shared() serialises
// the first use; the other members may be used from any thread once it returns.
#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephrin::testing {

class PrivateCupsd {
public:
    // An Epson inkjet queue of printer-driver-escpr (many media types, borderless page sizes).
    static constexpr const char* escprQueue = "Zephrin_Epson_Escpr";
    // A Gutenprint dye-sublimation photo printer queue.
    static constexpr const char* gutenprintQueue = "Zephrin_Gutenprint_Photo";
    // A generic PWG raster queue of cups-filters.
    static constexpr const char* pwgRasterQueue = "Zephrin_PWG_Raster";
    // The models of the escpr and the PWG raster queues, for more queues of the same kinds.
    static constexpr const char* escprModel = "escpr:0/cups/model/epson-inkjet-printer-escpr/Epson-XP-850_Series-epson-escpr-en.ppd";
    static constexpr const char* pwgRasterModel = "drv:///cupsfilters.drv/pwgrast.ppd";

    // The scheduler of this test executable with the three queues, started on first use; CUPS_SERVER
    // points at its socket from then on. libcups reads the server name once per thread, so a thread that
    // used libcups before must call cupsSetServer(nullptr) to see it. Throws std::runtime_error when the
    // scheduler cannot be started.
    static PrivateCupsd& shared();

    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;
    ~PrivateCupsd();

    const std::filesystem::path& socketPath() const { return socketPath_; }
    // The file that the queue's file: device writes.
    std::filesystem::path outputFile(const std::string& queueName) const;
    // Adds (or changes) a queue with lpadmin; the arguments follow "-p <name> -E -v <device>". The
    // device is the queue's output file unless one is given (e.g. a VirtualPrinter's deviceURI()).
    // Throws std::runtime_error when lpadmin fails.
    void addQueue(const std::string& queueName, const std::vector<std::string>& arguments, const std::string& deviceURI = {}) const;
    // Stops printing on the queue; new jobs wait as pending. Throws std::runtime_error on failure.
    void pauseQueue(const std::string& queueName) const;
    // Removes the queue with lpadmin -x; the scheduler cancels and purges its jobs. Throws
    // std::runtime_error on failure.
    void removeQueue(const std::string& queueName) const;
    // Replaces the PPD file that the scheduler keeps for the queue (and hands to clients) with the text.
    void replaceQueuePPD(const std::string& queueName, const std::string& text) const;
    // The scheduler's error log, for messages of failed tests.
    std::string errorLog() const;
    // Makes the scheduler refuse the device listing (CUPS-Get-Devices, what `lpinfo -v` asks), as
    // Debian's default policy refuses it to users outside its admin group, or allow it again. The
    // refusal holds for every user, root included, since the tests may run as root. The scheduler
    // restarts with its queues; throws std::runtime_error when it cannot.
    void setDeviceListingRefused(bool refused);

private:
    PrivateCupsd();
    void writeConfiguration() const;
    // cupsd.conf, with the device listing refused when deviceListingRefused_ is set.
    void writeSchedulerConfiguration() const;
    void start();
    void waitUntilListening() const;
    void stop() noexcept;

    TemporaryDirectory directory_;
    std::filesystem::path socketPath_;
    pid_t pid_ = -1;
    bool deviceListingRefused_ = false;
};

// Runs a program with arguments and waits for it; returns its exit status (-1 when it could not run or
// ended by a signal). Its output goes to the given file, appended.
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);

} // namespace zephrin::testing
