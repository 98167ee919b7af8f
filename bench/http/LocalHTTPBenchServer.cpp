// Runs the bridge's HTTP server on 127.0.0.1 with a provider of its own, for load tests:
// every request gets the same small JSON reply, except "/upload", which answers the body's size
// without reading it. Usage: LocalHTTPBenchServer <port> [body limit in bytes]
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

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

long long numberArgument(const char* text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    return error == std::errc() && *end == '\0' ? value : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || numberArgument(argv[1]) < 0 || numberArgument(argv[1]) > 65535) {
        std::fprintf(stderr, "usage: %s <port> [body limit in bytes]\n", argv[0]);
        return 2;
    }
    zephrin::LocalHTTPServerConfiguration configuration;
    configuration.bindAddress = "127.0.0.1";
    configuration.port = static_cast<std::uint16_t>(numberArgument(argv[1]));
    configuration.requestBodyLimitBytes = argc > 2 ? numberArgument(argv[2]) : 268435456;
    configuration.requestTimeoutMilliseconds = 300000;
    configuration.responseProvider = provide;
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
