// Performs one HTTP transfer for the loopback client: the request in, the reply's status and body (or
// a transport failure) out. The real implementation, MacControlNetworkDataLoader, is a
// QNetworkAccessManager without proxy and without redirects: only the loopback service is ever asked.
// Use a loader from the thread that made it (it needs that thread's Qt event loop); completions run
// there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QUrl>

#include "ZephrinMacControlSurface/Contracts/MacControlAPIError.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlResult.hpp"

class QNetworkAccessManager;

namespace zephrin {

struct MacControlHTTPRequest {
    QUrl url;
    std::string method;
    double timeoutSeconds = 60;
};

struct MacControlHTTPReply {
    std::optional<int> statusCode;   // none when the reply was not an HTTP reply
    QByteArray body;
};

// A failed transfer: an error of the loader's own, or the description of what went wrong.
struct MacControlDataLoaderFailure {
    std::optional<MacControlAPIError> apiError;
    std::string description;
};

using MacControlDataLoaderCompletion = std::function<void(MacControlResult<MacControlHTTPReply, MacControlDataLoaderFailure>)>;

class MacControlDataLoading {
public:
    virtual ~MacControlDataLoading() = default;
    // Starts the transfer and returns; completion runs exactly once, later, unless the loader is
    // destroyed first: that cancels its transfers, and their completions never run.
    virtual void load(const MacControlHTTPRequest& request, MacControlDataLoaderCompletion completion) const = 0;
};

class MacControlNetworkDataLoader final : public MacControlDataLoading {
public:
    // Replies past this size are cut off and fail as invalidResponse: the service's replies are small.
    static constexpr std::size_t maximumBodyBytes = 8 * 1024 * 1024;

    MacControlNetworkDataLoader();
    ~MacControlNetworkDataLoader() override;
    MacControlNetworkDataLoader(const MacControlNetworkDataLoader&) = delete;
    MacControlNetworkDataLoader& operator=(const MacControlNetworkDataLoader&) = delete;

    // The transfer, with the request's time-out for the whole exchange. A refused connection, a
    // time-out or any other network failure completes with a Chinese description of it.
    void load(const MacControlHTTPRequest& request, MacControlDataLoaderCompletion completion) const override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace zephrin
