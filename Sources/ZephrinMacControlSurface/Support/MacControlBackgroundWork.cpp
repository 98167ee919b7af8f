/*
 * Hands work to Qt's global pool and brings its outcome back to the caller's thread through a
 * QObject made there, which the queued call then deletes.
 */
#include "ZephrinMacControlSurface/Support/MacControlBackgroundWork.hpp"

#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

namespace zephrin {

void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    // Lives in the calling thread, so the queued call below runs there.
    auto* receiver = new QObject();
    QThreadPool::globalInstance()->start([receiver, work = std::move(work), done = std::move(done)]() mutable {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            // The exception is captured rather than left to escape on the pool thread, so it
            // reaches done as data.
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            receiver,
            [receiver, error, done = std::move(done)] {
                receiver->deleteLater();
                done(error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace zephrin
