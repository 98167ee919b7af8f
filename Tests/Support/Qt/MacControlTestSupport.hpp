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
#include <QTcpServer>
#include <QUrl>

#include "Support/TemporaryDirectory.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"

namespace zephrin::testing {

// Creates the process's QGuiApplication on first use (platform "offscreen").
void ensureApplication();

// Runs the event loop until done() holds or the limit passes; returns done().
bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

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
    quint16 port() const;
    QUrl url(const std::string& pathAndQuery) const;
    const std::vector<Request>& requests() const { return requests_; }
    // A configuration whose loopback addresses point at this stub.
    MacControlConfiguration configuration() const;

private:
    void serve(class QTcpSocket* socket);

    std::unique_ptr<QTcpServer> server_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
};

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

// The lines of a file, or none when it does not exist.
std::vector<std::string> readLines(const std::filesystem::path& path);

} // namespace zephrin::testing
