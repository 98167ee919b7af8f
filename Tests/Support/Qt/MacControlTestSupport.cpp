/*
 * Helpers for Qt tests of a control surface: one process-wide Qt application, an event-loop pump,
 * a loopback HTTP stub and fake programs placed first on PATH. StubService creates the application
 * in its constructor and answers only while events are processed, so tests wait on it through
 * runEventLoopUntil. Replies are canned JSON keyed by method and path, and every request is
 * recorded. The fake systemctl scripts keep their state as files beside themselves: a calls log,
 * per-verb status and error files, and per-unit state files.
 */
#include "Support/Qt/MacControlTestSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QThread>

namespace zephrin::testing {

// Creates the application once and never deletes it; an existing application of either kind is
// kept. argc and argv are static because Qt keeps referring to them while the application lives.
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // Always offscreen, unlike ensureWidgetApplication, which keeps a platform the caller chose.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ZephrinMacControlSurfaceTests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

void ensureWidgetApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ZephrinDesktopProgramTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Processes events in slices of at most 20 ms with 1 ms sleeps between them. done() is checked
// once more after the limit, so a condition met in the last slice still counts.
bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

// Port 0 lets the system pick a free loopback port. It is remembered so that start() can listen on
// the same port again after stop().
StubService::StubService() : server_(std::make_unique<QTcpServer>()) {
    ensureApplication();
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
    });
}

StubService::~StubService() = default;

// A later answer for the same method and path replaces the earlier one. The query is not part of
// the key, because serve strips it before the lookup.
void StubService::answer(const std::string& method, const std::string& path, Reply reply) {
    replies_[method + " " + path] = std::move(reply);
}

void StubService::stop() { server_->close(); }

// Listens again on the port chosen at construction; if that fails, isListening() stays false.
void StubService::start() {
    if (!server_->isListening()) server_->listen(QHostAddress::LocalHost, port_);
}

bool StubService::isListening() const { return server_->isListening(); }

quint16 StubService::port() const { return port_; }

QUrl StubService::url(const std::string& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + QString::fromStdString(pathAndQuery));
}

MacControlConfiguration StubService::configuration() const {
    MacControlConfiguration configuration;
    configuration.bridgeLabel = "org.zephrin.test";
    configuration.bridgeVersion = "9.9.9";
    configuration.maxVisiblePrinters = 12;
    configuration.defaultHealthURL = url("/health");
    configuration.defaultLocalPrintersURL = url("/local-control/printers");
    configuration.guideURL = QUrl("file:///guide.html");
    return configuration;
}

// Each socket has its own buffer, shared with its readyRead handler, and deletes itself once
// disconnected.
void StubService::serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Waits until the head has arrived in full. The body is never read, and clearing the
        // buffer drops any bytes after the head. Example: "GET /health?x=1 HTTP/1.1" records GET
        // and /health?x=1 and looks up "GET /health".
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        buffer->clear();
        if (requestLine.size() < 2) return;
        const std::string method = requestLine[0].toStdString();
        const std::string target = requestLine[1].toStdString();
        requests_.push_back({method, target});
        const std::string path = target.substr(0, target.find('?'));
        const auto found = replies_.find(method + " " + path);
        const Reply reply = found != replies_.end() ? found->second : Reply{404, R"({"message":"not found"})"};
        // A hanging reply leaves the connection open with nothing written, so clients can run into
        // their timeouts.
        if (reply.hang) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\nContent-Type: application/json\r\n";
        for (const std::string& header : reply.headers) head += QByteArray::fromStdString(header) + "\r\n";
        // Connection: close together with disconnectFromHost limits each connection to one reply.
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + reply.body);
        socket->disconnectFromHost();
    });
}

// Cuts the query off before comparing, as serve does for its lookup.
std::size_t StubService::requestCount(const std::string& method, const std::string& path) const {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const Request& request) {
        return request.method == method && request.target.substr(0, request.target.find('?')) == path;
    }));
}

// Each replace fills the first %s still left: first the paired_devices_loaded flag, then the two
// devices, or none. device_count stays 2 either way.
std::string pairingState(bool allowed, bool loaded) {
    std::string text = R"({"message":"ok","pairing_code":"123456","pairing_code_expires_at":"x","pairing_allowed":true,
        "failed_attempts":0,"locked_until":"","device_count":2,"paired_devices_loaded":%s,"paired_devices":[%s]})";
    const std::string devices = loaded ? R"({"device_id":"phone-1","device_name":"小明的手机","client_address":"127.0.0.1","paired_at":"a","last_seen_at":"2026-01-01T08:00:00Z"},
        {"device_id":"phone-2","device_name":"Tablet","client_address":"127.0.0.1","paired_at":"a","last_seen_at":""})" : "";
    text.replace(text.find("%s"), 2, loaded ? "true" : "false");
    text.replace(text.find("%s"), 2, devices);
    // 22 is the length of "pairing_allowed":true, quotes included.
    if (!allowed) text.replace(text.find("\"pairing_allowed\":true"), 22, "\"pairing_allowed\":false");
    return text;
}

// The port was free a moment ago and nothing listens on it once the server closes, so connecting
// is refused unless another process takes the port meanwhile.
quint16 closedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Example: a PATH of /usr/bin becomes <folder>:/usr/bin, so fakes shadow real programs. With no
// PATH set, PATH becomes the folder alone and is unset again on destruction.
FakePrograms::FakePrograms() {
    if (const char* path = std::getenv("PATH")) previousPath_ = path;
    const std::string path = directory_.path().string() + (previousPath_ ? ":" + *previousPath_ : std::string());
    ::setenv("PATH", path.c_str(), 1);
}

FakePrograms::~FakePrograms() {
    if (previousPath_) ::setenv("PATH", previousPath_->c_str(), 1);
    else ::unsetenv("PATH");
}

std::filesystem::path FakePrograms::add(const std::string& name, const std::string& body) const {
    const std::filesystem::path path = directory_.write(name, "#!/bin/sh\n" + body + "\n");
    // owner_all makes the script readable, writable and executable by its owner only.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Takes the verb from $2, as in "systemctl --user restart unit". Every call is appended to calls.
// The exit status comes from <verb>.status (0 when that file is missing), and stderr from
// <verb>.err.
void addFakeSystemctl(const FakePrograms& programs) {
    programs.add("systemctl", "dir=$(dirname \"$0\")\n"
                              "echo \"$*\" >> \"$dir/calls\"\n"
                              "verb=$2\n"
                              "cat \"$dir/$verb.err\" >&2 2>/dev/null\n"
                              "exit $(cat \"$dir/$verb.status\" 2>/dev/null || echo 0)");
}

void answerSystemctl(const FakePrograms& programs, const std::string& verb, int status, const std::string& error) {
    std::ofstream(programs.file(verb + ".status")) << status;
    std::ofstream(programs.file(verb + ".err")) << error;
}

std::vector<std::string> systemctlCalls(const FakePrograms& programs) { return readLines(programs.file("calls")); }

// Fails unless the first argument is --user and manager-runs exists. A unit is known only when a
// file of its name lies in unitFolder; otherwise exit 5. start and restart write <unit>.state.
// stop runs the on-stop hook only for a unit that was active. is-active exits 3 for an inactive
// unit.
void addFakeUserSystemd(const FakePrograms& programs, const std::filesystem::path& unitFolder, bool managerRuns) {
    std::ofstream(programs.file("unit-folder")) << unitFolder.string();
    if (managerRuns) std::ofstream(programs.file("manager-runs")) << "";
    programs.add("systemctl", R"sh(dir=$(dirname "$0")
echo "$*" >> "$dir/calls"
[ "$1" = --user ] || { echo "This fake serves only the user's manager." >&2; exit 1; }
[ -e "$dir/manager-runs" ] || { echo "Failed to connect to bus: No medium found" >&2; exit 1; }
verb=$2
unit=$3
[ "$unit" != --quiet ] || unit=$4
known() { [ -f "$(cat "$dir/unit-folder")/$unit" ] || { echo "Failed to $verb $unit: Unit $unit not found." >&2; exit 5; }; }
hook() { [ ! -x "$dir/$unit.$1" ] || "$dir/$unit.$1"; }
case "$verb" in
  show-environment) echo "HOME=$HOME" ;;
  daemon-reload) ;;
  start | restart) known; echo active > "$dir/$unit.state"; hook on-start ;;
  stop) known; [ ! -e "$dir/$unit.state" ] || { rm -f "$dir/$unit.state"; hook on-stop; } ;;
  is-active) [ "$(cat "$dir/$unit.state" 2>/dev/null)" = active ] || exit 3 ;;
  *) echo "Unknown command verb $verb." >&2; exit 1 ;;
esac)sh");
}

// Samples every second pixel in both directions; 20 or fewer distinct colours fails as blank. An
// unset ZEPHRIN_SCREENSHOT_DIR makes QDir use the current directory.
void saveScreenshot(const QImage& image, const std::string& name) {
    ASSERT_FALSE(image.isNull()) << name;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << name << " looks blank";
    const QString path = QDir(qEnvironmentVariable("ZEPHRIN_SCREENSHOT_DIR")).filePath(QString::fromStdString(name + ".png"));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// A missing or unreadable file gives no lines.
std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::ifstream input(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(input, line);) lines.push_back(line);
    return lines;
}

} // namespace zephrin::testing
