#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPProviderResponseWriter.hpp"

#include <asio/post.hpp>

#include <limits>
#include <map>
#include <string>

namespace zephrin {

std::chrono::nanoseconds saturatingNanoseconds(std::int64_t milliseconds) {
    constexpr std::int64_t perMillisecond = 1'000'000;
    if (milliseconds <= 0) return std::chrono::nanoseconds(0);
    if (milliseconds > std::numeric_limits<std::int64_t>::max() / perMillisecond) return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(milliseconds * perMillisecond);
}

namespace {

// The provider, answering a request it fails on as a failed request, and a failure it fails on with
// the fixed 500, which needs no provider. A provider must not throw; should one do so anyway, even on
// its own failure, the failure must not unwind into the loop that serves every connection of its
// thread, nor leave a request unanswered.
LocalHTTPResponseProvider answeringFailures(LocalHTTPResponseProvider provider) {
    return [provider = std::move(provider)](const LocalHTTPRequestResult& result) {
        std::exception_ptr failure;
        try {
            return provider(result);
        } catch (...) {
            if (!std::holds_alternative<HTTPRequest>(result)) return HTTPResponse::serializationFailure();
            failure = std::current_exception();
        }
        try {
            return provider(LocalHTTPRequestResult(failure));
        } catch (...) {
            return HTTPResponse::serializationFailure();
        }
    };
}

} // namespace

LocalHTTPProviderResponseWriter::LocalHTTPProviderResponseWriter(LocalHTTPResponseProvider responseProvider,
                                                                 std::shared_ptr<LocalHTTPServerWorkScheduler> workScheduler,
                                                                 LocalHTTPServerWorkClassifier workClassifier,
                                                                 std::int64_t requestTimeoutMilliseconds,
                                                                 InfrastructureSupport support)
    : responseProvider_(answeringFailures(std::move(responseProvider))), workScheduler_(std::move(workScheduler)),
      workClassifier_(std::move(workClassifier)), requestTimeoutMilliseconds_(requestTimeoutMilliseconds),
      support_(std::move(support)) {}

LocalHTTPProviderResponseWriter::Dispatch LocalHTTPProviderResponseWriter::write(LocalHTTPRequestResult result,
                                            std::shared_ptr<LocalHTTPServerResponseState> responseState,
                                            const LocalHTTPConnectionContext& context, Completion onResponse) const {
    // Errors are answered on the reply thread: they need no pool, and must not wait behind one.
    const LocalHTTPServerWorkClass workClass = std::holds_alternative<HTTPRequest>(result)
                                                   ? workClassifier_.classify(std::get<HTTPRequest>(result))
                                                   : LocalHTTPServerWorkClass::immediate;
    if (workClass == LocalHTTPServerWorkClass::immediate && std::holds_alternative<HTTPRequest>(result)) {
        // Waits on nothing: answered here, with no hop to a pool thread and back. The completion is
        // posted, not called, since the caller is still in the middle of reading the request; the
        // connection is held until then, as nothing else of it may be waiting.
        asio::post(context.executor, [connection = context.connection.lock(), onResponse = std::move(onResponse),
                                      response = responseProvider_(result)]() mutable { onResponse(std::move(response)); });
        return Dispatch::answered;
    }
    const bool queued = workScheduler_->async(workClass, [provider = responseProvider_, result = std::move(result), responseState,
                                                          context, onResponse]() {
        if (context.connection.expired() || responseState->didRespond()) return;
        HTTPResponse response = provider(result);
        if (responseState->didRespond()) return;
        asio::post(context.executor, [onResponse, response = std::move(response)]() mutable { onResponse(std::move(response)); });
    });
    if (queued) return workClass == LocalHTTPServerWorkClass::immediate ? Dispatch::replying : Dispatch::pooled;
    support_.record(InfrastructureEventName::httpRequestRejected, InfrastructureEventCategory::http,
                    InfrastructureEventSeverity::warning, {{"reason", "work-queue-full"}});
    writeErrorResponse(makeServerBusyError(), std::move(responseState), context, std::move(onResponse));
    return Dispatch::replying;
}

void LocalHTTPProviderResponseWriter::writeTimeoutResponse(const std::string& method, const std::string& target,
                                                           std::shared_ptr<LocalHTTPServerResponseState> responseState,
                                                           const LocalHTTPConnectionContext& context, Completion onResponse) const {
    if (context.connection.expired() || responseState->didRespond()) return;
    std::map<std::string, std::string> fields{{"timeoutMilliseconds", std::to_string(requestTimeoutMilliseconds_)}};
    if (!method.empty() || !target.empty()) {
        fields["method"] = method;
        fields["path"] = target;
    }
    support_.record(InfrastructureEventName::httpProviderTimedOut, InfrastructureEventCategory::http, InfrastructureEventSeverity::error,
                    fields);
    writeErrorResponse(makeRequestTimedOutError(), std::move(responseState), context, std::move(onResponse));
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
