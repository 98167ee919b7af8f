// Runs the bridge's HTTP server on 127.0.0.1 for load tests, with one of two providers:
// - by default a provider of its own: every request gets the same small JSON reply, except "/upload",
//   which answers the body's size without reading it;
// - with --router, the real bridge API router behind it, wired as the service wires it (its work
//   classifier and head filter), over stub callbacks and sinks that drop their events, so that
//   "/health" costs what the router and the server cost and nothing else.
// Usage: LocalHTTPBenchServer [--router] <port> [body limit in bytes]
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIErrorMapper.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPILocalHTTPWorkClassifier.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouter.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The same bytes that nginx serves in run-wrk.sh.
constexpr const char* smallReply = R"({"status":"ok","service":"bench"})";

zephrin::HTTPResponse provide(const zephrin::LocalHTTPRequestResult& result) {
    if (std::holds_alternative<std::exception_ptr>(result))
        return {500, "application/json; charset=utf-8", R"({"reason_code":"unknown"})", {}};
    const auto& request = std::get<zephrin::HTTPRequest>(result);
    if (request.path == "/upload")
        return {200, "application/json; charset=utf-8", "{\"bytes\":" + std::to_string(request.body.size()) + "}", {}};
    return {200, "application/json; charset=utf-8", smallReply, {}};
}

// The router's dependencies as the router tests build them, reduced to what a request may reach
// without a paired phone: no token is ever accepted, pairing and the print callbacks refuse.
zephrin::BridgeAPIRequestRouter::Dependencies stubDependencies() {
    using namespace zephrin;
    BridgeAPIRequestRouter::Dependencies d;
    const std::string healthPath(BridgeAPIConstants::Path::health);
    d.inputAdapter = {healthPath};
    d.support.configuration = {"BridgeAPISurface", healthPath, "4", "4", 2};
    d.support.diagnostics = BridgeAPIDiagnostics(d.support.configuration, {}, std::make_shared<BridgeAPIDiagnosticStore>());
    d.support.audit.record = [](const BridgeAPIAuditEvent&) {};
    d.support.logger.record = [](const BridgeAPILogEvent&) {};
    d.support.metrics.record = [](const BridgeAPIMetricsEvent&) {};
    d.runtime = {"bench", std::chrono::system_clock::now()};
    d.auth.validatePairingToken = [](const HTTPRequest&) { throw BridgeError(BridgeError::Case::unauthorized); };
    d.auth.mayAcceptPairingToken = [](const HTTPRequest&) { return false; };
    d.queueDirectory.containsQueue = [](const std::string&) { return false; };
    return d;
}

long long numberArgument(const char* text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    return error == std::errc() && *end == '\0' ? value : -1;
}

} // namespace

int main(int argc, char** argv) {
    const bool useRouter = argc > 1 && std::string_view(argv[1]) == "--router";
    if (useRouter) {
        --argc;
        ++argv;
    }
    if (argc < 2 || numberArgument(argv[1]) < 0 || numberArgument(argv[1]) > 65535) {
        std::fprintf(stderr, "usage: %s [--router] <port> [body limit in bytes]\n", argv[0]);
        return 2;
    }
    zephrin::LocalHTTPServerConfiguration configuration;
    configuration.bindAddress = "127.0.0.1";
    configuration.port = static_cast<std::uint16_t>(numberArgument(argv[1]));
    configuration.requestBodyLimitBytes = argc > 2 ? numberArgument(argv[2]) : 268435456;
    configuration.requestTimeoutMilliseconds = 300000;
    configuration.responseProvider = provide;
    if (useRouter) {
        const auto router = std::make_shared<const zephrin::BridgeAPIRequestRouter>(stubDependencies());
        configuration.responseProvider = [router](const zephrin::LocalHTTPRequestResult& result) {
            if (const auto* request = std::get_if<zephrin::HTTPRequest>(&result)) return router->process(*request);
            return zephrin::BridgeAPIResponseMapper::errorResponse(zephrin::BridgeAPIErrorMapper::map(std::get<std::exception_ptr>(result)));
        };
        configuration.workClassifier = zephrin::BridgeAPILocalHTTPWorkClassifier::classifier();
        configuration.headFilter = router->headFilter();
    }
    // The load comes from one address standing in for many clients.
    configuration.maximumConnectionsPerClient = configuration.maximumConnections;
    try {
        zephrin::LocalHTTPServer server(configuration);
        server.start();
        std::printf("listening on %u\n", server.boundPort());
        std::fflush(stdout);
        server.waitUntilClosed();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Listener failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
