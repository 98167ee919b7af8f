/*
 * Decides whether this process is the first copy by connecting to the socket path. An answer means
 * another copy listens, and it is sent an activate message. No answer means the leftover socket is
 * removed and this copy listens, calling activate for each message a later copy sends.
 */
#include "ZephrinMacControlSurface/Support/MacControlSingleInstance.hpp"

#include <utility>

#include <QLocalServer>
#include <QLocalSocket>

namespace zephrin {
namespace {

// Both the connect and the write wait at most this long, so a hung first copy delays a later one
// by up to two seconds.
constexpr int answerTimeoutMilliseconds = 1000;
constexpr char activateMessage[] = "activate\n";

} // namespace

MacControlSingleInstance::MacControlSingleInstance(std::filesystem::path socketPath, std::function<void()> activate)
    : socketPath_(std::move(socketPath)), activate_(std::move(activate)) {}

MacControlSingleInstance::~MacControlSingleInstance() = default;

bool MacControlSingleInstance::claim() {
    const QString name = QString::fromStdString(socketPath_.string());
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(answerTimeoutMilliseconds)) {
        probe.write(activateMessage);
        probe.waitForBytesWritten(answerTimeoutMilliseconds);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: whatever socket is left there belongs to a copy that is gone.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) return true;   // still the only copy; it just cannot be found by others
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Each read is matched by substring, so the trailing newline is not needed. An
                // empty activate_ is skipped.
                if (socket->readAll().contains("activate") && activate_) activate_();
            });
        }
    });
    return true;
}

} // namespace zephrin
