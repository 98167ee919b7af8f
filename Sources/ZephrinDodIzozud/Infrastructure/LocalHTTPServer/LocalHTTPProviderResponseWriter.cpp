#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPProviderResponseWriter.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <limits>

namespace zephrin {

std::chrono::nanoseconds saturatingNanoseconds(std::int64_t milliseconds) {
    constexpr std::int64_t perMillisecond = 1'000'000;
    if (milliseconds <= 0) return std::chrono::nanoseconds(0);
    if (milliseconds > std::numeric_limits<std::int64_t>::max() / perMillisecond) return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(milliseconds * perMillisecond);
}

LocalHTTPProviderResponseWriter::LocalHTTPProviderResponseWriter(LocalHTTPResponseProvider responseProvider,
                                                                 std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler,
                                                                 LocalHTTPServerWorkClassifier workClassifier,
                                                                 std::int64_t requestTimeoutMilliseconds,
                                                                 InfrastructureSupport support)
    : responseProvider_(std::move(responseProvider)), workScheduler_(std::move(workScheduler)),
      workClassifier_(std::move(workClassifier)), requestTimeoutMilliseconds_(requestTimeoutMilliseconds),
      support_(std::move(support)) {}

void LocalHTTPProviderResponseWriter::write(LocalHTTPRequestResult result,
                                            std::shared_ptr<LocalHTTPServerResponseState> responseState,
                                            const LocalHTTPConnectionContext& context, Completion onResponse) const {
    // The timer keeps itself alive through its own wait and is only ever touched on the loop; the
    // pool sees it weakly, so it is never destroyed off the loop. The work below reaches the loop only
    // after this returns, so the wait can be armed once the work is queued.
    auto timer = std::make_shared<asio::steady_timer>(context.executor, saturatingNanoseconds(requestTimeoutMilliseconds_));
    std::map<std::string, std::string> timeoutFields{{"timeoutMilliseconds", std::to_string(requestTimeoutMilliseconds_)}};
    if (const auto* request = std::get_if<HTTPRequest>(&result)) {
        timeoutFields["method"] = request->method;
        timeoutFields["path"] = request->path;
    }
    // Errors are answered on the reply thread: they need no pool, and must not wait behind one.
    const LocalHTTPServerWorkClass workClass = std::holds_alternative<HTTPRequest>(result)
                                                   ? workClassifier_.classify(std::get<HTTPRequest>(result))
                                                   : LocalHTTPServerWorkClass::immediate;
    std::weak_ptr<asio::steady_timer> weakTimer = timer;
    const bool queued = workScheduler_->async(workClass, [provider = responseProvider_, result = std::move(result), responseState,
                                                          context, onResponse, weakTimer]() {
        if (context.connection.expired() || responseState->didRespond()) return;
        HTTPResponse response = provider(result);
        if (responseState->didRespond()) return;
        asio::post(context.executor, [weakTimer, onResponse, response = std::move(response)]() mutable {
            if (const auto timer = weakTimer.lock()) timer->cancel();
            onResponse(std::move(response));
        });
    });
    if (!queued) {
        support_.record(InfrastructureEventName::httpRequestRejected, InfrastructureEventCategory::http,
                        InfrastructureEventSeverity::warning, {{"reason", "work-queue-full"}});
        writeErrorResponse(makeServerBusyError(), std::move(responseState), context, std::move(onResponse));
        return;
    }
    timer->async_wait([timer, writer = *this, responseState, context, onResponse,
                       timeoutFields = std::move(timeoutFields)](const asio::error_code& error) {
        if (error || context.connection.expired() || responseState->didRespond()) return;
        writer.support_.record(InfrastructureEventName::httpProviderTimedOut, InfrastructureEventCategory::http,
                               InfrastructureEventSeverity::error, timeoutFields);
        writer.writeErrorResponse(makeRequestTimedOutError(), responseState, context, onResponse);
    });
}

void LocalHTTPProviderResponseWriter::writeErrorResponse(std::exception_ptr error,
                                                         std::shared_ptr<LocalHTTPServerResponseState> responseState,
                                                         const LocalHTTPConnectionContext& context, Completion onResponse) const {
    workScheduler_->async(LocalHTTPServerWorkClass::immediate, [provider = responseProvider_, error = std::move(error), responseState,
                                                                context, onResponse = std::move(onResponse)]() {
        if (context.connection.expired() || responseState->didRespond()) return;
        HTTPResponse response = provider(LocalHTTPRequestResult(error));
        asio::post(context.executor, [onResponse, response = std::move(response)]() mutable { onResponse(std::move(response)); });
    });
}

} // namespace zephrin
