// Helpers of the control library's tests: the one Qt application of the test process (offscreen), a
// wait on its event loop, a loopback stub of the bridge service, and a folder of fake programs put
// first on PATH. Use from the test's main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QTcpServer>
#include <QUrl>

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"

namespace zephrin::testing {

// Creates the process's QGuiApplication on first use (platform "offscreen").
void ensureApplication();
// Creates the process's QApplication (widgets) on first use, on the platform $QT_QPA_PLATFORM names
// ("offscreen" when unset). Call it before anything calls ensureApplication.
void ensureWidgetApplication();

// Runs the event loop until done() holds or the limit passes; returns done().
bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Runs the event loop for a while: bindings, timers and rendering settle.
inline void runEventLoopFor(std::chrono::milliseconds duration) { runEventLoopUntil([] { return false; }, duration); }

// A loopback HTTP stub of the bridge service. Each route (method and path) answers with a fixed
// reply; a route without one answers 404. Records every request line it received.
class StubService {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool hang = false;                 // read the request and never answer
        std::vector<std::string> headers{};  // extra header lines, e.g. "Location: http://..."
    };
    struct Request {
        std::string method;
        std::string target;   // path and query as sent
    };

    StubService();
    ~StubService();

    void answer(const std::string& method, const std::string& path, Reply reply);
    // Stops listening, so connections are refused as by a stopped service, and listens again on the
    // same port.
    void stop();
    void start();
    bool isListening() const;
    quint16 port() const;
    QUrl url(const std::string& pathAndQuery) const;
    const std::vector<Request>& requests() const { return requests_; }
    // How many requests arrived for method and path (the query left aside).
    std::size_t requestCount(const std::string& method, const std::string& path) const;
    // A configuration whose loopback addresses point at this stub.
    MacControlConfiguration configuration() const;

private:
    void serve(class QTcpSocket* socket);

    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
};

// Replies of a healthy service: its health, two printers, and a pairing state (code "123456"; with
// loaded, two paired phones).
inline constexpr const char* healthyReply = R"({"message":"ok","version":"1.2.3","uptime_seconds":60})";
inline constexpr const char* twoPrintersReply = R"({"message":"ok","printers":[
    {"queue_name":"Office","display_name":"Office Laser","model_name":"m","status":"idle","profile":"p","printer_type":"激光打印机","connection_method":"USB"},
    {"queue_name":"Photo","display_name":"","model_name":"m","status":"printing","profile":"p","printer_type":"热升华打印机","connection_method":"网络","last_printed_at":"2026-01-01T08:00:00Z"}]})";
std::string pairingState(bool allowed, bool loaded);

// A port on 127.0.0.1 where nothing listens.
quint16 closedLoopbackPort();

// A folder of fake programs that stands first on PATH while the object lives.
class FakePrograms {
public:
    FakePrograms();
    ~FakePrograms();
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // Writes an executable shell script named name whose body follows "#!/bin/sh".
    std::filesystem::path add(const std::string& name, const std::string& body) const;
    const std::filesystem::path& folder() const { return directory_.path(); }
    // The path of a file inside the folder (for the scripts' own records).
    std::filesystem::path file(const std::string& name) const { return directory_.path() / name; }

private:
    TemporaryDirectory directory_;
    std::optional<std::string> previousPath_;
};

// A fake systemctl in programs' folder: it appends its arguments to "calls" and answers by its verb
// (the second argument): the exit status set with answerSystemctl, and that text on standard error.
void addFakeSystemctl(const FakePrograms& programs);
void answerSystemctl(const FakePrograms& programs, const std::string& verb, int status, const std::string& error = "");
std::vector<std::string> systemctlCalls(const FakePrograms& programs);

// A fake of "systemctl --user" in programs' folder that keeps what the real one enforces, for tests
// that need the user's systemd to act: it serves only --user; with no user manager running every
// call fails as systemctl does without its bus (status 1); with one, a unit is known only while its
// file is in unitFolder (restart and stop of an unknown unit fail with status 5), restart starts a
// stopped unit, stop stops it, and is-active --quiet answers 0 for an active unit and 3 otherwise.
// Starting and stopping a unit run "<unit>.on-start" and "<unit>.on-stop" of the folder when there.
// Appends each call to "calls" as addFakeSystemctl does.
void addFakeUserSystemd(const FakePrograms& programs, const std::filesystem::path& unitFolder, bool managerRuns);

// Saves image as <name>.png in the folder $ZEPHRIN_SCREENSHOT_DIR names, failing the test when the
// image is empty, looks blank (a handful of colours) or cannot be written.
void saveScreenshot(const QImage& image, const std::string& name);

// The lines of a file, or none when it does not exist.
std::vector<std::string> readLines(const std::filesystem::path& path);

} // namespace zephrin::testing
