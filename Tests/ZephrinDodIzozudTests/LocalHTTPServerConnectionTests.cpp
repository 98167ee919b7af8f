/*
 * Runs end-to-end tests of the local HTTP server over real loopback sockets. Each test starts its
 * own TestHTTPServer and sends raw requests with exchange or a RawHTTPClient. It parses the raw
 * reply with mustParse, then checks what the provider was handed through providerCalls and which
 * events and rejections were recorded. Requests that must stay in flight use the /block route, and
 * those tests call releaseBlockedRequests so the held provider calls can return. The configuration
 * hooks (work classifier, concurrency policy, head filter, time-outs) are each set through the
 * lambda given to TestHTTPServer.
 */
#include "LocalHTTPServerTestSupport.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zephrin::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// This process's descriptors that belong to the server: sockets whose local port is port (the
// listener and the accepted connections) and files inside folder.
std::vector<int> descriptorsOfServer(std::uint16_t port, const fs::path& folder) {
    std::vector<int> found;
    std::error_code ignored;
    // Passing an error_code means an unreadable /proc/self/fd gives an empty loop instead of an
    // exception, and the test's count check then fails.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
        // Each entry's file name is the descriptor number itself, for example "7", so stoi turns
        // it straight into the descriptor.
        const int descriptor = std::stoi(entry.path().filename().string());
        // A socket's link target reads "socket:[inode]" and a file's is its path; a failed read is
        // ignored and leaves an empty target.
        const fs::path target = fs::read_symlink(entry.path(), ignored);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Only sockets are asked for their local address. A failed getsockname, a non-IPv4 socket
        // or another port leaves the descriptor out. The listener and every accepted connection
        // share the server's local port, so all of them match.
        if (target.string().starts_with("socket:")) {
            if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
                ntohs(local.sin_port) == port)
                found.push_back(descriptor);
        } else if (target.parent_path() == folder) {
            found.push_back(descriptor);
        }
    }
    return found;
}

// Error replies carry a JSON body with a reason_code string. parse throws on a non-JSON body and
// at throws when the key is missing, and either one fails the calling test.
std::string reasonCodeOf(const ParsedHTTPResponse& response) {
    return nlohmann::json::parse(response.body).at("reason_code").get<std::string>();
}

// An incomplete or unparseable reply becomes an exception carrying its first 200 bytes, so a
// failure shows what the server actually sent instead of dereferencing an empty optional.
ParsedHTTPResponse mustParse(const std::string& raw) {
    const auto parsed = parseHTTPResponse(raw);
    if (!parsed) throw std::runtime_error("not one complete response: " + raw.substr(0, 200));
    return *parsed;
}

// A plain request must reach the provider with lower-cased header names, its values as sent and
// the client's address. The reply puts Content-Type, Content-Length and Connection: close first
// and returns the client's request identifier. The first event is httpBound, listing the
// configured port 0 next to the port actually bound.
TEST(LocalHTTPServerTest, AnswersOneRequestWithCloseAndACorrelationHeader) {
    TestHTTPServer server;
    const auto response = mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\nHost: x\r\nX-Zephrin-Request-ID: phone-42\r\n\r\n"));
    EXPECT_EQ(response.version, "HTTP/1.1");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.reasonPhrase, "OK");
    ASSERT_GE(response.headers.size(), 4u);
    EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Content-Type", "application/json; charset=utf-8"}));
    EXPECT_EQ(response.headers[1].first, "Content-Length");
    EXPECT_EQ(response.headers[2], (std::pair<std::string, std::string>{"Connection", "close"}));
    EXPECT_EQ(response.header("x-zephrin-request-id"), "phone-42");
    EXPECT_EQ(response.body, R"({"status":"ok"})");

    const auto calls = server.providerCalls();
    ASSERT_EQ(calls.size(), 1u);
    // std::get throws if the first call carried an error result instead of a request, so a request
    // refused before reaching the provider fails here.
    const HTTPRequest& request = std::get<HTTPRequest>(calls[0]);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/ok");
    EXPECT_EQ(request.headers.at("x-zephrin-request-id"), "phone-42") << "names lower-cased, values as sent";
    EXPECT_EQ(request.clientAddress, "127.0.0.1");
    EXPECT_TRUE(request.body.empty());

    const auto events = server.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().name, InfrastructureEventName::httpBound);
    EXPECT_EQ(events.front().category, InfrastructureEventCategory::http);
    EXPECT_EQ(events.front().fields, (std::map<std::string, std::string>{
                                         {"bindAddress", "127.0.0.1"}, {"boundPort", std::to_string(server.port())}, {"configuredPort", "0"}}));
}

// The status line copies the request's version, so an HTTP/1.0 request gets an HTTP/1.0 reply. A
// request without an identifier gets one beginning with "bridge-".
TEST(LocalHTTPServerTest, StatusLineFollowsTheRequestVersion) {
    TestHTTPServer server;
    const auto http10 = mustParse(exchange(server.port(), "GET /ok HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(http10.version, "HTTP/1.0");
    EXPECT_EQ(http10.statusCode, 200);
    EXPECT_TRUE(http10.header("x-zephrin-request-id")->starts_with("bridge-"));

    // The test expects a 202 from the provider to carry the reason phrase "Error".
    const auto accepted = mustParse(exchange(server.port(), "GET /status/202 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(accepted.reasonPhrase, "Error");
}

// Provider headers come after the three fixed ones, in the sequence x-b9, x-b10,
// X-Zephrin-PWG-Width, x-zephrin-request-id. An identifier the provider set itself replaces the
// one the server would add.
TEST(LocalHTTPServerTest, WritesProviderHeadersAfterTheFixedOnesInNameOrder) {
    TestHTTPServer server;
    const auto response = mustParse(exchange(server.port(), "GET /headers HTTP/1.1\r\n\r\n"));
    std::vector<std::string> names;
    for (const auto& [name, value] : response.headers) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Content-Length", "Connection", "x-b9", "x-b10", "X-Zephrin-PWG-Width",
                                               "x-zephrin-request-id"}));
    EXPECT_EQ(response.header("x-zephrin-request-id"), "router-id") << "a provider's identifier is kept";
    EXPECT_EQ(response.header("Content-Length"), "0");
}

// Three kinds of bad head are sent: a request line that is not one, a header line without a colon,
// and an unknown version. Each gets a 400 with an empty text body and Connection: close. None
// reaches the provider, and an http-parser-error rejection is recorded.
TEST(LocalHTTPServerTest, MalformedRequestGetsAPlainBadRequestWithoutIdentifier) {
    TestHTTPServer server;
    for (const std::string_view request : {"GARBAGE\r\n\r\n", "GET / HTTP/1.1\r\nBad Header\r\n\r\n", "GET / HTTP/9.9\r\n\r\n"}) {
        const std::string raw = exchange(server.port(), request);
        const auto response = mustParse(raw);
        EXPECT_EQ(response.statusCode, 400) << request;
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(response.header("Content-Length"), "0");
        EXPECT_EQ(response.header("Connection"), "close");
        // Only when the request line itself could not be read is there no identifier to return.
        if (request.starts_with("GARBAGE")) {
            EXPECT_FALSE(response.header("x-zephrin-request-id")) << "no head was read";
        }
    }
    EXPECT_TRUE(server.providerCalls().empty());
    EXPECT_TRUE(server.hasRejection("http-parser-error"));
}

TEST(LocalHTTPServerTest, AnEndlessHeadIsRefusedAsMalformed) {
    // With the head capped at 4096 bytes, a header value of 8192 bytes makes the head too large.
    // The test expects it answered 400 like any malformed head, without a provider call.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) { configuration.maximumRequestHeadBytes = 4096; });
    const std::string request = "GET / HTTP/1.1\r\nX-Filler: " + std::string(8192, 'a') + "\r\n\r\n";
    EXPECT_EQ(mustParse(exchange(server.port(), request)).statusCode, 400);
    EXPECT_TRUE(server.providerCalls().empty());
}

TEST(LocalHTTPServerTest, AHeadOfCountlessTinyHeadersIsRefusedBeforeItCostsMuchMemory) {
    // Each stored header line costs far more memory than its few bytes on the wire, so the production
    // limits stop such a head while it is still small, yet let one large metadata header through.
    auto headWith = [](int count, std::size_t valueSize) {
        std::string head = "GET /ok HTTP/1.1\r\n";
        for (int index = 0; index < count; ++index) head += "h" + std::to_string(index) + ": " + std::string(valueSize, 'v') + "\r\n";
        return head + "\r\n";
    };
    struct Case {
        std::string name;
        std::string request;
        int status;
    };
    // The edge lies at 128 headers: 128 one-byte headers pass and 129 are refused. A single 300
    // KiB header still passes.
    const std::vector<Case> cases{
        {"a generous ordinary head", headWith(40, 200), 200},
        {"one header of 300 KiB, as upload metadata with large extensions", headWith(1, 300 * 1024), 200},
        {"128 headers", headWith(128, 1), 200},
        {"129 headers", headWith(129, 1), 400},
        {"100000 tiny headers", headWith(100000, 1), 400},
    };
    TestHTTPServer server;
    for (const Case& c : cases) EXPECT_EQ(mustParse(exchange(server.port(), c.request)).statusCode, c.status) << c.name;
    // Only the three cases expected to get 200 reach the provider.
    EXPECT_EQ(server.providerCalls().size(), 3u);
}

// A request with a two-byte body is followed on the same connection by a second request or by
// garbage. Only the first is answered, with its echoed body. The follower is never parsed, so it
// makes no provider call and records no parser error.
TEST(LocalHTTPServerTest, OnlyTheFirstOfPipelinedRequestsIsEverAnswered) {
    TestHTTPServer server;
    for (const std::string_view follower : {"GET /ok HTTP/1.1\r\n\r\n", "this is not HTTP at all\r\n\r\n"}) {
        const std::string raw = exchange(server.port(), "GET /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi" + std::string(follower));
        const auto response = mustParse(raw);
        EXPECT_EQ(response.statusCode, 200) << follower;
        EXPECT_EQ(response.body, "hi");
    }
    EXPECT_EQ(server.providerCalls().size(), 2u) << "one call per connection";
    EXPECT_FALSE(server.hasRejection("http-parser-error")) << "bytes after the request are never parsed";
}

TEST(LocalHTTPServerTest, ARequestAnsweredOnTheLoopKeepsItsReplyWhateverFollowsIt) {
    // Answered on the spot, the reply must not be lost to a reset from closing over unread bytes:
    // neither when the rest came in the same read, nor when more waits than one read takes while a
    // large reply is still queued for the client.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        // 16 << 20 is 16 MiB, just enough to accept the third case's body of the same size.
        configuration.requestBodyLimitBytes = 16 << 20;
        // Every request is classed immediate, so each one is answered on the event loop and not on
        // a pool.
        configuration.workClassifier.classify = [](const HTTPRequest&) { return LocalHTTPServerWorkClass::immediate; };
    });
    const std::string large(16 << 20, 'b');
    struct Case {
        std::string request;
        std::string follower;
        std::size_t bodySize;
    };
    // The followers are a second request, 200 KiB of junk, and 64 KiB of junk after a 16 MiB
    // upload whose echo is still being written. Each reply must arrive whole, with the expected
    // body size.
    const std::vector<Case> cases{
        {"GET /echo HTTP/1.1\r\n\r\n", "GET /ok HTTP/1.1\r\n\r\n", 0},
        {"GET /echo HTTP/1.1\r\n\r\n", std::string(200 * 1024, 'x'), 0},
        {"POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large, std::string(64 * 1024, 'x'),
         large.size()},
    };
    for (const Case& c : cases) {
        const auto response = mustParse(exchange(server.port(), c.request + c.follower));
        EXPECT_EQ(response.statusCode, 200) << c.follower.size();
        EXPECT_EQ(response.body.size(), c.bodySize) << c.follower.size();
    }
}

TEST(LocalHTTPServerTest, RequestTimeOutWithoutAndWithAHead) {
    // With a 50 ms request time-out, a client that sends nothing is closed without any reply.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) { configuration.requestTimeoutMilliseconds = 50; });
    {
        RawHTTPClient silent(server.port());
        EXPECT_EQ(silent.readUntilClosed(), "") << "closed without a word";
    }
    RawHTTPClient stalled(server.port());
    // The body stops after 3 of the 10 declared bytes. The identifier header is sent in a
    // different letter case from other tests and still comes back on the 503.
    stalled.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\nX-Zephrin-Request-Id: slow-1\r\n\r\nabc");
    const auto response = mustParse(stalled.readUntilClosed());
    EXPECT_EQ(response.statusCode, 503);
    EXPECT_EQ(reasonCodeOf(response), "request-timed-out");
    EXPECT_EQ(response.header("x-zephrin-request-id"), "slow-1");
    EXPECT_TRUE(server.hasRejection("request-body-timeout"));
}

TEST(LocalHTTPServerTest, SlowProviderGetsTheTimeOutResponse) {
    // The provider for /block is still running when the 200 ms time-out passes, so the server
    // answers 503 itself. The httpProviderTimedOut event names the path and the time-out in
    // milliseconds.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) { configuration.requestTimeoutMilliseconds = 200; });
    const auto response = mustParse(exchange(server.port(), "GET /block HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(response.statusCode, 503);
    EXPECT_EQ(reasonCodeOf(response), "request-timed-out");
    const auto events = server.events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const InfrastructureEvent& event) {
        return event.name == InfrastructureEventName::httpProviderTimedOut && event.fields.at("path") == "/block" &&
               event.fields.at("timeoutMilliseconds") == "200";
    }));
}

TEST(LocalHTTPServerTest, BusyHeavyPoolNeitherBlocksLightRequestsNorTimeOutReplies) {
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.requestTimeoutMilliseconds = 300;
        configuration.concurrencyPolicy = {2, 1};
        // Only /block is classed heavy; every other path is light.
        configuration.workClassifier.classify = [](const HTTPRequest& request) {
            return request.path == "/block" ? LocalHTTPServerWorkClass::heavy : LocalHTTPServerWorkClass::light;
        };
    });
    // The first takes the only heavy permit and never returns; the second waits behind it.
    RawHTTPClient first(server.port()), second(server.port());
    first.send("POST /block HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    second.send("POST /block HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    // The light request is answered 200 while both heavy requests are held. Afterwards both heavy
    // clients get the time-out reply, including the one that never held the permit.
    EXPECT_EQ(parseHTTPResponse(exchange(server.port(), "GET /ok HTTP/1.1\r\n\r\n"))->statusCode, 200);
    for (RawHTTPClient* client : {&first, &second}) {
        const auto response = mustParse(client->readUntilClosed());
        EXPECT_EQ(response.statusCode, 503);
        EXPECT_EQ(reasonCodeOf(response), "request-timed-out");
    }
}

TEST(LocalHTTPServerTest, TimeOutRepliesNeverWaitBehindABusyPool) {
    // The only light thread is held by the request itself: its time-out reply must not need it.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.requestTimeoutMilliseconds = 200;
        configuration.concurrencyPolicy = {1, 1};
    });
    // The 503 must arrive although the provider call holding the only light thread has not
    // returned.
    const auto response = mustParse(exchange(server.port(), "GET /block HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(response.statusCode, 503);
    EXPECT_EQ(reasonCodeOf(response), "request-timed-out");
}

TEST(LocalHTTPServerTest, AFullQueueIsAnswered503AtOnceAndImmediateRequestsStillPass) {
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.concurrencyPolicy = {1, 1, 1, 1};
        configuration.workClassifier.classify = [](const HTTPRequest& request) {
            return request.path == "/ok" ? LocalHTTPServerWorkClass::immediate : LocalHTTPServerWorkClass::light;
        };
    });
    // One runs, one waits, the third finds the queue full. The first must have left the queue for the
    // pool's one thread before the others arrive, or it would be the one waiting.
    std::vector<std::unique_ptr<RawHTTPClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawHTTPClient>(server.port()));
        clients.back()->send("GET /block HTTP/1.1\r\n\r\n");
        if (i == 0) {
            ASSERT_TRUE(eventually([&] { return server.providerCalls().size() == 1; }));
        }
    }
    // The third request is refused as soon as it arrives, so its rejection can be awaited while
    // the other two are still held.
    ASSERT_TRUE(eventually([&] { return server.hasRejection("work-queue-full"); }));
    EXPECT_EQ(mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n\r\n")).statusCode, 200) << "the health route passes";

    // Released, the running request and the queued one each get 200. Counting statuses in a map
    // means the test does not depend on which client was the refused one.
    server.releaseBlockedRequests();
    std::map<int, int> statuses;
    for (const auto& client : clients) {
        const auto response = mustParse(client->readUntilClosed());
        ++statuses[response.statusCode];
        if (response.statusCode == 503) {
            EXPECT_EQ(reasonCodeOf(response), "request-timed-out");
        }
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{200, 2}, {503, 1}}));
}

TEST(LocalHTTPServerTest, ClientThatHalfClosesGetsNoResponse) {
    // The client shuts down its writing side after sending the request, and the connection is then
    // closed without a reply. Releasing afterwards lets any provider call that did start return.
    TestHTTPServer server;
    RawHTTPClient client(server.port());
    client.send("GET /block HTTP/1.1\r\n\r\n");
    client.shutdownWrite();
    // The provider, if it runs at all, waits until the connection is seen closed.
    EXPECT_EQ(client.readUntilClosed(), "") << "end of input closes the connection";
    server.releaseBlockedRequests();
}

TEST(LocalHTTPServerTest, ChildProcessesInheritNoneOfItsDescriptors) {
    // A tool the service starts must not hold a connection open after the server closed it, nor keep
    // the port bound after the service ends.
    TestHTTPServer server;
    RawHTTPClient client(server.port());
    // Declaring 600000 bytes and sending only 1000 keeps the request open with its body in a spool
    // file. The listener, the connection and the spool file therefore all exist when the
    // descriptors are listed.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + std::string(1000, 'x'));
    ASSERT_TRUE(eventually([&] { return server.spoolFiles().size() == 1; }));
    const std::vector<int> descriptors = descriptorsOfServer(server.port(), server.spoolFolder());
    EXPECT_EQ(descriptors.size(), 3u) << "the listener, the connection and the spool file";
    // FD_CLOEXEC set means the descriptor is closed on exec, so a started program does not inherit
    // it.
    for (const int descriptor : descriptors)
        EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) << fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor));
}

TEST(LocalHTTPServerTest, FiveUnauthorizedResponsesLockTheAddressOutForThirtySeconds) {
    TestHTTPServer server;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mustParse(exchange(server.port(), "GET /status/401 HTTP/1.1\r\n\r\n")).statusCode, 401);
    const std::size_t callsBefore = server.providerCalls().size();

    const auto locked = mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\nx-zephrin-request-id: r-429\r\n\r\n"));
    EXPECT_EQ(locked.statusCode, 429);
    EXPECT_EQ(reasonCodeOf(locked), "rate-limited");
    EXPECT_EQ(locked.header("x-zephrin-request-id"), "r-429");
    const auto calls = server.providerCalls();
    ASSERT_EQ(calls.size(), callsBefore + 1);
    // The provider is still called once, but with an error result in place of the request.
    EXPECT_TRUE(std::holds_alternative<std::exception_ptr>(calls.back())) << "the request never reached the provider";

    // At 29 seconds the address is still locked; one more second, exactly 30, ends the lockout.
    server.advanceClock(29s);
    EXPECT_EQ(mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n\r\n")).statusCode, 429);
    server.advanceClock(1s);
    EXPECT_EQ(mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n\r\n")).statusCode, 200);
    // A 429 from the provider does not extend the lockout, so the following /ok is served.
    EXPECT_EQ(mustParse(exchange(server.port(), "GET /status/429 HTTP/1.1\r\n\r\n")).statusCode, 429);
    EXPECT_EQ(mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n\r\n")).statusCode, 200) << "only 401 counts";
}

TEST(LocalHTTPServerTest, TheHeadFilterAnswersAtTheHeadBeforeAnyBodyIsStored) {
    // The head filter runs once the head is read. A response it returns is the answer, nullopt
    // lets the request on, and a throw becomes a 500 with reason unknown.
    Mutex mutex;
    std::vector<HTTPRequest> screened;
    TestHTTPServer server([&](LocalHTTPServerConfiguration& configuration) {
        // Each head seen is recorded under the mutex, because the filter runs on a server thread
        // while the test reads the list.
        configuration.headFilter.screen = [&](const HTTPRequest& head) -> std::optional<HTTPResponse> {
            {
                MutexLock lock(mutex);
                screened.push_back(head);
            }
            if (head.path == "/throw") throw std::runtime_error("filter failed");
            if (head.headers.contains("x-zephrin-bridge-token")) return std::nullopt;
            return HTTPResponse{401, "text/plain; charset=utf-8", "refused at the head", {}};
        };
    });

    // Only the head is sent: the answer cannot wait for the body.
    RawHTTPClient refused(server.port());
    // If the head were let through, the 600000 declared bytes would be spooled.
    // spoolDirectoryCalls staying 0 shows the refusal came before any body byte.
    refused.send("POST /upload HTTP/1.1\r\nContent-Length: 600000\r\nX-Zephrin-Request-ID: head-1\r\n\r\n");
    const auto refusal = mustParse(refused.readUntilClosed());
    EXPECT_EQ(refusal.statusCode, 401);
    EXPECT_EQ(refusal.body, "refused at the head");
    EXPECT_EQ(refusal.header("x-zephrin-request-id"), "head-1");
    EXPECT_EQ(server.spoolDirectoryCalls(), 0) << "no byte of the body was stored";
    EXPECT_TRUE(server.providerCalls().empty());
    {
        MutexLock lock(mutex);
        ASSERT_EQ(screened.size(), 1u);
        EXPECT_EQ(screened[0].method, "POST");
        EXPECT_EQ(screened[0].path, "/upload");
        EXPECT_EQ(screened[0].headers.at("x-zephrin-request-id"), "head-1") << "names lower-cased";
        EXPECT_EQ(screened[0].clientAddress, "127.0.0.1");
        EXPECT_TRUE(screened[0].body.empty());
    }

    const auto admitted = mustParse(exchange(server.port(), "POST /echo HTTP/1.1\r\nX-Zephrin-Bridge-Token: t\r\nContent-Length: 2\r\n\r\nhi"));
    EXPECT_EQ(admitted.statusCode, 200);
    EXPECT_EQ(admitted.body, "hi");

    const auto failed = mustParse(exchange(server.port(), "GET /throw HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(failed.statusCode, 500);
    EXPECT_EQ(reasonCodeOf(failed), "unknown");

    // Its 401s count toward the lockout, and a locked-out client is refused before the filter.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mustParse(exchange(server.port(), "GET /x HTTP/1.1\r\n\r\n")).statusCode, 401);
    // The upload refused at the head was this address's first 401, and the four just sent make
    // five. The next request is therefore locked out, and the screened count is taken now to show
    // the filter is not called for it.
    const std::size_t screenedBefore = [&] {
        MutexLock lock(mutex);
        return screened.size();
    }();
    const auto locked = mustParse(exchange(server.port(), "POST /upload HTTP/1.1\r\nContent-Length: 600000\r\n\r\n"));
    EXPECT_EQ(locked.statusCode, 429);
    MutexLock lock(mutex);
    EXPECT_EQ(screened.size(), screenedBefore);
}

// A provider must not throw; one that throws on every call, even when asked to answer its own failure,
// still costs only the request: wherever it ran (on the loop, on a pool, on the reply thread for a
// refused request), the client gets the fixed 500 at once, and the server goes on serving.
TEST(LocalHTTPServerTest, AProviderThatThrowsEvenOnItsFailureGetsTheFixed500) {
    // Every path except /ok makes the provider throw. /on-the-loop is classed immediate, others
    // light, and the upload declaring 2 << 20 bytes (2 MiB) is the refused case.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.workClassifier.classify = [](const HTTPRequest& request) {
            return request.path == "/on-the-loop" ? LocalHTTPServerWorkClass::immediate : LocalHTTPServerWorkClass::light;
        };
        configuration.responseProvider = [](const LocalHTTPRequestResult& result) {
            const auto* request = std::get_if<HTTPRequest>(&result);
            if (request != nullptr && request->path == "/ok") return HTTPResponse{200, "text/plain; charset=utf-8", "ok", {}};
            throw std::runtime_error("provider failed");
        };
    });
    const std::vector<std::string> requests{
        "GET /on-a-pool HTTP/1.1\r\n\r\n",
        "POST /refused HTTP/1.1\r\nContent-Length: " + std::to_string(2 << 20) + "\r\n\r\n",
        "GET /on-the-loop HTTP/1.1\r\n\r\n",
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        // parseHTTPResponse is used instead of mustParse, so a missing reply is reported and the
        // loop goes on with the remaining requests.
        const auto failed = parseHTTPResponse(exchange(server.port(), request));
        EXPECT_TRUE(failed.has_value()) << "no answer";
        if (!failed) continue;
        EXPECT_EQ(failed->statusCode, 500);
        EXPECT_EQ(failed->body, HTTPResponse::serializationFailure().body);
        // After each failure a plain /ok must still get 200, showing the server goes on serving.
        EXPECT_EQ(mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n\r\n")).statusCode, 200);
    }
}

// Both a port already held by a running server and an address that is not one make start throw
// std::system_error; constructing the server does not throw.
TEST(LocalHTTPServerTest, BindingAPortInUseThrows) {
    TestHTTPServer first;
    LocalHTTPServerConfiguration configuration;
    configuration.bindAddress = "127.0.0.1";
    configuration.port = first.port();
    configuration.responseProvider = [](const LocalHTTPRequestResult&) { return HTTPResponse{}; };
    LocalHTTPServer second(configuration);
    EXPECT_THROW(second.start(), std::system_error);

    configuration.bindAddress = "not an address";
    LocalHTTPServer third(configuration);
    EXPECT_THROW(third.start(), std::system_error);
}

} // namespace
} // namespace zephrin::testing
