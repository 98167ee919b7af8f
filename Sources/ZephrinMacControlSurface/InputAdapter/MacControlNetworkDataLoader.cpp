/*
 * Implements MacControlNetworkDataLoader. Each load builds a QNetworkRequest, sends it through the
 * one manager and hooks two handlers to the reply. One handler aborts the reply when the body
 * grows too large. The other turns the finished reply into an HTTP reply, an invalidResponse
 * failure or a described network failure. Replies are tied to the manager, so destroying the
 * loader ends their handlers.
 */
#include "ZephrinMacControlSurface/InputAdapter/MacControlDataLoading.hpp"

#include <cmath>
#include <utility>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zephrin {
namespace {

// What the user reads when the transfer failed.
std::string describe(QNetworkReply::NetworkError error, const QString& detail) {
    // Maps a Qt network error to a user-facing text. Any error not listed here gets a generic text
    // followed by Qt's own error string.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return "无法连接到Lumeko助手。";
    case QNetworkReply::TimeoutError:
    // Qt's transfer time-out ends a reply by aborting it, which reports OperationCanceledError.
    // That is why a canceled operation reads as a time-out here.
    case QNetworkReply::OperationCanceledError: return "连接Lumeko助手超时。";
    case QNetworkReply::RemoteHostClosedError: return "Lumeko助手意外断开了连接。";
    default: return "与Lumeko助手通信失败：" + detail.toStdString();
    }
}

} // namespace

MacControlNetworkDataLoader::MacControlNetworkDataLoader() : manager_(std::make_unique<QNetworkAccessManager>()) {
    // Loopback only: no proxy from the environment may see or redirect these requests.
    manager_->setProxy(QNetworkProxy::NoProxy);
    // A 3xx reply comes back as it is, with its status, so a redirect can never send the request
    // to another host.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Defined here, where QNetworkAccessManager is complete, so the unique_ptr can delete it.
MacControlNetworkDataLoader::~MacControlNetworkDataLoader() = default;

void MacControlNetworkDataLoader::load(const MacControlHTTPRequest& request, MacControlDataLoaderCompletion completion) const {
    QNetworkRequest networkRequest(request.url);
    // The time-out is converted to milliseconds and kept at 1 ms or more, because Qt treats 0 as
    // no time-out. For example, 8 s becomes 8000 ms, and 0 or a negative value becomes 1 ms.
    networkRequest.setTransferTimeout(static_cast<int>(std::lround(std::max(0.001, request.timeoutSeconds) * 1000)));
    // The request always goes to the service, never to a cached reply.
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager_->sendCustomRequest(networkRequest, QByteArray::fromStdString(request.method));
    // This flag is shared by both handlers so the finished handler can tell an abort for size from
    // a network failure.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        // The reply is aborted once received passes 8388608 bytes. The flag stops a second abort
        // on later progress signals.
        if (received > static_cast<qint64>(maximumBodyBytes) && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, completion = std::move(completion)] {
        // The reply is deleted later because deleting it inside its own finished signal would
        // destroy the object that is still emitting.
        reply->deleteLater();
        if (*tooLarge) {
            completion(MacControlDataLoaderFailure{MacControlAPIError::invalidResponse(), {}});
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Any HTTP status, including 404 or 500, counts as a reply. Judging the status is left to
        // the caller.
        if (status.isValid()) {
            completion(MacControlHTTPReply{status.toInt(), reply->readAll()});
            return;
        }
        // No status means no HTTP reply arrived, for example when the connection was refused.
        completion(MacControlDataLoaderFailure{std::nullopt, describe(reply->error(), reply->errorString())});
    });
}

} // namespace zephrin
