// The server under clients that try to take more than their share: connections, head and spool
// memory, time, unread responses, pool queues, and protocol edges.
#include "LocalHTTPServerTestSupport.hpp"

#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <atomic>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined under clang's feature check, so the heap-counting test below is built only when the
// address sanitizer is present.
#define ZEPHRIN_TEST_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC marks the same sanitizer with __SANITIZE_ADDRESS__ instead of __has_feature.
#define ZEPHRIN_TEST_HAS_ASAN 1
#endif
#ifdef ZEPHRIN_TEST_HAS_ASAN
// The sanitizer runtime's count of heap bytes in use (its header ships with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zephrin::testing {
namespace {

using namespace std::chrono_literals;

// Throws with the first 200 bytes of the reply when it is not one complete response, so a failure
// shows what was received.
ParsedHTTPResponse mustParse(const std::string& raw) {
    const auto parsed = parseHTTPResponse(raw);
    if (!parsed) throw std::runtime_error("not one complete response: " + raw.substr(0, 200));
    return *parsed;
}

// Error bodies are JSON; parse or at throws when the body is not JSON or has no reason_code, which
// fails the test.
std::string reasonCodeOf(const ParsedHTTPResponse& response) {
    return nlohmann::json::parse(response.body).at("reason_code").get<std::string>();
}

// The steady clock moved ahead as far as the test says, so connections come of age without waiting.
class MovableSteadyClock {
public:
    // Each reading adds the current offset to the real steady clock, so advance moves every later
    // reading at once. The lambda captures this, so the MovableSteadyClock must outlive any server
    // given the clock.
    MonotonicClock clock() {
        return [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ahead_.load()); };
    }
    // The offset is atomic because the test thread advances it while server threads read the
    // clock.
    void advance(std::chrono::milliseconds by) { ahead_ += by.count(); }

private:
    std::atomic<std::int64_t> ahead_{0};
};

// A head cut off after "Host: ", which keeps a connection open without a complete head.
constexpr std::string_view partialHead = "GET /ok HTTP/1.1\r\nHost: ";
constexpr std::string_view health = "GET /ok HTTP/1.1\r\n\r\n";

TEST(LocalHTTPServerLimitsTest, AClientBeyondItsConnectionLimitIsClosedWhileOthersAreServed) {
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) { configuration.maximumConnectionsPerClient = 3; });
    std::vector<std::unique_ptr<RawHTTPClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawHTTPClient>(server.port(), "127.0.0.2"));
        held.back()->send(partialHead);
    }
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 3; }));

    RawHTTPClient oneTooMany(server.port(), "127.0.0.2");
    EXPECT_TRUE(oneTooMany.closedWithin(10s));
    EXPECT_TRUE(server.hasRejection("client-connection-limit"));
    EXPECT_EQ(mustParse(exchange(server.port(), health)).statusCode, 200) << "another address is served";

    // Completing the Host line and adding the blank line turns the held partial head into a full
    // request, which is then answered.
    held.front()->send("x\r\n\r\n");
    EXPECT_EQ(mustParse(held.front()->readUntilClosed()).statusCode, 200) << "the held connections were kept";
}

TEST(LocalHTTPServerLimitsTest, AtTheServersLimitTheOldestConnectionWithoutAHeadMakesRoom) {
    MovableSteadyClock connectionClock;
    TestHTTPServer server([&](LocalHTTPServerConfiguration& configuration) {
        configuration.maximumConnections = 3;
        configuration.connectionClock = connectionClock.clock();
    });
    RawHTTPClient oldest(server.port(), "127.0.0.2");
    oldest.send(partialHead);
    // Waiting until the first connection is counted before opening the others makes oldest the
    // earliest admitted.
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 1; }));
    RawHTTPClient newer(server.port(), "127.0.0.3");
    newer.send(partialHead);
    RawHTTPClient busy(server.port(), "127.0.0.4");
    busy.send("GET /block HTTP/1.1\r\n\r\n");
    // Two partial heads and one busy request fill the three allowed connections.
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 3 && server.providerCalls().size() == 1; }));

    // None of them is a second old yet: the newcomer is refused, and nobody is reset.
    RawHTTPClient tooEarly(server.port());
    EXPECT_TRUE(tooEarly.closedWithin(10s));
    EXPECT_FALSE(server.hasRejection("connection-evicted"));
    // After one second both partial heads are old enough to go. The busy one has a head, and of
    // the two without one the earliest admitted is evicted.
    connectionClock.advance(1s);
    EXPECT_EQ(mustParse(exchange(server.port(), health)).statusCode, 200);
    EXPECT_TRUE(oldest.closedWithin(10s));
    EXPECT_TRUE(server.hasRejection("connection-evicted"));
    newer.send("x\r\n\r\n");
    EXPECT_EQ(mustParse(newer.readUntilClosed()).statusCode, 200) << "only the oldest made room";

    // With every connection busy, a newcomer is refused instead.
    std::vector<std::unique_ptr<RawHTTPClient>> blocked;
    // newer's and the health request's connections have closed, so these two /block requests and
    // busy fill all three slots. providerCalls reaches 5: busy, health, newer and these two.
    for (const char* source : {"127.0.0.5", "127.0.0.6"}) {
        blocked.push_back(std::make_unique<RawHTTPClient>(server.port(), source));
        blocked.back()->send("GET /block HTTP/1.1\r\n\r\n");
    }
    ASSERT_TRUE(eventually([&] { return server.providerCalls().size() == 5; }));
    RawHTTPClient refused(server.port());
    EXPECT_TRUE(refused.closedWithin(10s));
    EXPECT_TRUE(server.hasRejection("server-connection-limit"));
    server.releaseBlockedRequests();
    EXPECT_EQ(mustParse(busy.readUntilClosed()).statusCode, 200);
}

TEST(LocalHTTPServerLimitsTest, TheHeadHasItsOwnShortTimeOutAndTheBodyTheRestOfTheRequests) {
    // The head gets 100 ms and the whole request a minute.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.requestHeadTimeoutMilliseconds = 100;
        configuration.requestTimeoutMilliseconds = 60000;
    });
    RawHTTPClient slowHead(server.port());
    slowHead.send(partialHead);
    EXPECT_TRUE(slowHead.closedWithin(10s)) << "closed long before the request time-out";

    RawHTTPClient slowBody(server.port());
    // This head is complete and half of its 4 body bytes are sent, so the 100 ms head time-out no
    // longer applies; it stays open past 400 ms and is answered once "cd" arrives.
    slowBody.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nab");
    EXPECT_FALSE(slowBody.closedWithin(400ms)) << "past the head's time-out, within the request's";
    slowBody.send("cd");
    const auto response = mustParse(slowBody.readUntilClosed());
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "abcd");
}

TEST(LocalHTTPServerLimitsTest, ARouteThatTakesLittleBodyGetsASmallLimitAndAShortTimeOutAndNoBodyMayStall) {
    struct Case {
        std::string name;
        std::string path;  // "/small" gets the head filter's allowance; "/echo" the server's limits
        std::string declared;
        std::vector<std::string> pieces;  // sent one after the other, 100 ms apart
        int status;
        std::string rejection;
    };
    // /small gets the filter's allowance and /echo the server's limits with a 1.5 s idle time-out.
    // 11 declared bytes and an 11-byte chunk are refused 413. 5 bytes sent after 100 ms pass, but
    // only 2 of 5 time out. /echo waiting 1.5 s for 598 more bytes stalls. Twenty bytes 100 ms
    // apart take 2 s in all, yet pass.
    const std::vector<Case> cases{
        {"over the route's limit", "/small", "11", {}, 413, "declared-body-too-large"},
        {"chunks past the route's limit", "/small", "", {"b\r\nhello world\r\n"}, 413, "body-too-large"},
        {"the route's whole body in time", "/small", "5", {"hello"}, 200, ""},
        {"slower than the route allows", "/small", "5", {"he"}, 503, "request-body-timeout"},
        {"a long pause in a large body", "/echo", "600", {"he"}, 503, "request-body-stalled"},
        {"a slow but steady body, longer in all than the idle time-out", "/echo", "20", std::vector<std::string>(20, "x"), 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
            configuration.requestTimeoutMilliseconds = 60000;
            configuration.requestBodyIdleTimeoutMilliseconds = 1500;
            configuration.headFilter.bodyAllowance = [](const HTTPRequest& head) -> std::optional<LocalHTTPRequestBodyAllowance> {
                // Only /small gets an allowance; nullopt leaves every other route on the server's
                // limits.
                if (head.path == "/small") return LocalHTTPRequestBodyAllowance{10, 300};
                return std::nullopt;
            };
        });
        RawHTTPClient client(server.port());
        // An empty declared length selects chunked framing. The chunk size line "b" is hexadecimal
        // for 11, one more than /small is allowed.
        const std::string framing = c.declared.empty() ? "Transfer-Encoding: chunked" : "Content-Length: " + c.declared;
        client.send("POST " + c.path + " HTTP/1.1\r\n" + framing + "\r\n\r\n");
        for (const std::string& piece : c.pieces) {
            std::this_thread::sleep_for(100ms);
            client.send(piece);
        }
        // Far sooner than the request time-out of a minute.
        const auto response = mustParse(client.readUntilClosed());
        EXPECT_EQ(response.statusCode, c.status);
        if (!c.rejection.empty()) {
            EXPECT_TRUE(server.hasRejection(c.rejection));
            // Refusals for size carry request-too-large, and every 503 here carries
            // request-timed-out.
            EXPECT_EQ(reasonCodeOf(response), c.status == 413 ? "request-too-large" : "request-timed-out");
        }
    }
}

TEST(LocalHTTPServerLimitsTest, AtTheServersLimitTheSlowestBodyMakesRoomWhenEveryConnectionHasAHead) {
    // Every connection here has a head. One has 1 of 10 body bytes, one has 300000 of 300001, and
    // one is a busy request.
    MovableSteadyClock connectionClock;
    TestHTTPServer server([&](LocalHTTPServerConfiguration& configuration) {
        configuration.maximumConnections = 3;
        configuration.connectionClock = connectionClock.clock();
    });
    RawHTTPClient trickling(server.port(), "127.0.0.2");
    trickling.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nx");
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 1; }));
    const std::string upload(300000, 'u');
    RawHTTPClient steady(server.port(), "127.0.0.3");
    steady.send("POST /echo HTTP/1.1\r\nContent-Length: 300001\r\n\r\n" + upload);
    RawHTTPClient busy(server.port(), "127.0.0.4");
    busy.send("GET /block HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 3 && server.providerCalls().size() == 1; }));

    // One second on, the newcomer evicts the connection whose body came slowest, the trickle.
    connectionClock.advance(1s);
    EXPECT_EQ(mustParse(exchange(server.port(), health)).statusCode, 200) << "the newcomer is served";
    EXPECT_TRUE(trickling.closedWithin(10s)) << "the body that came slowest made room";
    EXPECT_TRUE(server.hasRejection("connection-evicted"));
    // The last byte completes 300001, so the echo is the whole upload plus that byte.
    steady.send("!");
    EXPECT_EQ(mustParse(steady.readUntilClosed()).body.size(), upload.size() + 1) << "the steady upload went on";
    server.releaseBlockedRequests();
    EXPECT_EQ(mustParse(busy.readUntilClosed()).statusCode, 200) << "a complete request is never the one to go";
}

TEST(LocalHTTPServerLimitsTest, StartingRaisesTheOpenFileLimitToTheHardLimit) {
    // Lowers the soft open-file limit to at most 512, starts a server, then checks the server
    // raised the soft limit to the hard one.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    // min keeps the lowered soft limit within the hard limit, which setrlimit would otherwise
    // refuse.
    lowered.rlim_cur = std::min<rlim_t>(limit.rlim_max, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    TestHTTPServer server;
    rlimit raised{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, limit.rlim_max);
}

TEST(LocalHTTPServerLimitsTest, HeadBytesHeldAcrossConnectionsHaveABudget) {
    // The held request's 60 KiB header counts against the 100 KiB budget. A second 60 KiB head
    // would make 120 KiB and is refused 503, while a small head fits in the 40 KiB left.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) { configuration.maximumHeadBytesHeld = 100 * 1024; });
    const std::string largeHeader = "X-Large: " + std::string(60 * 1024, 'h') + "\r\n";
    RawHTTPClient holding(server.port());
    holding.send("GET /block HTTP/1.1\r\n" + largeHeader + "\r\n");
    ASSERT_TRUE(eventually([&] { return server.providerCalls().size() == 1; }));

    const auto refused = mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n" + largeHeader + "\r\n"));
    EXPECT_EQ(refused.statusCode, 503);
    EXPECT_EQ(reasonCodeOf(refused), "request-timed-out");
    EXPECT_TRUE(server.hasRejection("head-budget-exhausted"));
    EXPECT_EQ(mustParse(exchange(server.port(), health)).statusCode, 200) << "small heads still fit";

    server.releaseBlockedRequests();
    EXPECT_EQ(mustParse(holding.readUntilClosed()).statusCode, 200);
    // Once the held request is answered its 60 KiB is returned, and the same large head is served.
    EXPECT_EQ(mustParse(exchange(server.port(), "GET /ok HTTP/1.1\r\n" + largeHeader + "\r\n")).statusCode, 200)
        << "the budget came back with the response";
}

#ifdef ZEPHRIN_TEST_HAS_ASAN
TEST(LocalHTTPServerLimitsTest, AHeadIsHeldOnceNotCopied) {
    // Each waiting request holds its head once: in the request, not also in the parser's buffers
    // and a copy of them.
    constexpr int connections = 8;
    constexpr std::size_t headerBytes = 512 * 1024;
    Mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool released = false;
    TestHTTPServer server([&](LocalHTTPServerConfiguration& configuration) {
        configuration.concurrencyPolicy = {connections, 1};
        // The provider counts itself as waiting and blocks until released, so all eight requests
        // and their heads are held at once when the heap is measured.
        configuration.responseProvider = [&](const LocalHTTPRequestResult&) {
            MutexLock lock(mutex);
            ++waiting;
            changed.notify_all();
            lock.wait(changed, [&] { return released; });
            return HTTPResponse{200, "text/plain", "", {}};
        };
    });
    const std::string request = "GET /hold HTTP/1.1\r\nX-Large: " + std::string(headerBytes, 'h') + "\r\n\r\n";
    std::vector<std::unique_ptr<RawHTTPClient>> clients;
    // Measured before any client connects, so the difference covers everything allocated for the
    // eight requests.
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    for (int i = 0; i < connections; ++i) {
        clients.push_back(std::make_unique<RawHTTPClient>(server.port()));
        clients.back()->send(request);
    }
    {
        MutexLock lock(mutex);
        ASSERT_TRUE(lock.waitUntil(changed, std::chrono::steady_clock::now() + 20s, [&] { return waiting == connections; }));
    }
    const std::size_t held = __sanitizer_get_current_allocated_bytes() - before;
    // Eight heads of 512 KiB make 4 MiB. The bound of 6 MiB allows half a head more per
    // connection, so a second copy of each head fails the test.
    EXPECT_LT(held, connections * headerBytes * 3 / 2) << held / connections << " bytes per connection";
    {
        MutexLock lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (const auto& client : clients) EXPECT_EQ(mustParse(client->readUntilClosed()).statusCode, 200);
}
#endif

TEST(LocalHTTPServerLimitsTest, SpooledBodiesHaveATotalBudget) {
    // The first upload declares 600000 of the 1000000-byte budget and stays open after 1000 bytes,
    // leaving 400000 free.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) { configuration.maximumSpoolBytes = 1000000; });
    const std::string body(600000, 'b');
    RawHTTPClient first(server.port());
    first.send("POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + body.substr(0, 1000));
    ASSERT_TRUE(eventually([&] { return server.spoolFiles().size() == 1; }));

    // Declared beyond what is left: refused at its head. Chunked: refused when it outgrows it.
    const auto declared = mustParse(exchange(server.port(), "POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + body));
    EXPECT_EQ(declared.statusCode, 503);
    EXPECT_EQ(reasonCodeOf(declared), "request-timed-out");
    // The chunk size line needs the length in hexadecimal: 600000 is written 927c0.
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    const auto chunked = mustParse(
        exchange(server.port(), "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"));
    EXPECT_EQ(chunked.statusCode, 503);
    EXPECT_TRUE(server.hasRejection("spool-budget-exhausted"));
    // The refused chunked body's spool file is removed, leaving only the first one.
    EXPECT_TRUE(eventually([&] { return server.spoolFiles().size() == 1; }));

    first.send(body.substr(1000));
    EXPECT_EQ(mustParse(first.readUntilClosed()).body.size(), body.size());
    // After the first body is answered its 600000 returns, and another 600000-byte upload fits.
    EXPECT_EQ(mustParse(exchange(server.port(), "POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + body)).statusCode, 200)
        << "the first body's share came back";
}

TEST(LocalHTTPServerLimitsTest, OneClientHoldsAtMostItsShareOfTheSpoolBudget) {
    // The total of 4000000 leaves room, so only the per-client share of 1000000 refuses. Per the
    // cases, an owner is the X-Phone value when sent and otherwise the address.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.maximumSpoolBytes = 4000000;
        configuration.maximumSpoolBytesPerClient = 1000000;
        // A client named by its head, as the bridge names a phone by its token.
        configuration.headFilter.spoolOwner = [](const HTTPRequest& head) { return head.headerValue("x-phone"); };
    });
    const std::string body(600000, 'b');
    const auto upload = [&](const std::string& phone) {
        return "POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n" + (phone.empty() ? "" : "X-Phone: " + phone + "\r\n") + "\r\n";
    };
    // A phone and an address without a name each hold a body past half their share.
    RawHTTPClient phone(server.port(), "127.0.0.2");
    phone.send(upload("ana") + body.substr(0, 1000));
    RawHTTPClient anonymous(server.port(), "127.0.0.3");
    anonymous.send(upload("") + body.substr(0, 1000));
    ASSERT_TRUE(eventually([&] { return server.spoolFiles().size() == 2; }));

    struct Case {
        std::string name;
        const char* address;
        std::string phone;
        int status;
    };
    // Each held body counts 600000 for its owner, so another 600000 for the same owner would make
    // 1200000, past the 1000000 share. A different phone from the same address, or a different
    // address, starts from zero.
    const std::vector<Case> cases{
        {"the same phone from another address", "127.0.0.4", "ana", 503},
        {"the same address without a name", "127.0.0.3", "", 503},
        {"another phone from the first phone's address", "127.0.0.2", "bo", 200},
        {"another address", "127.0.0.5", "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHTTPClient client(server.port(), c.address);
        client.send(upload(c.phone) + body);
        const auto response = mustParse(client.readUntilClosed());
        EXPECT_EQ(response.statusCode, c.status);
        if (c.status == 503) {
            EXPECT_EQ(reasonCodeOf(response), "request-timed-out");
        }
    }
    EXPECT_TRUE(server.hasRejection("spool-budget-exhausted"));
    phone.send(body.substr(1000));
    EXPECT_EQ(mustParse(phone.readUntilClosed()).statusCode, 200);
}

TEST(LocalHTTPServerLimitsTest, ABodySlowerThanTheLeastPaceIsCutAndGivesItsSpoolBytesBack) {
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.maximumSpoolBytes = 1000000;
        // 30000 bytes in every window of 300 ms; the idle time-out alone would wait a minute.
        configuration.minimumRequestBodyBytesPerSecond = 100000;
        configuration.requestBodyPaceWindowMilliseconds = 300;
        configuration.requestBodyIdleTimeoutMilliseconds = 60000;
        configuration.requestTimeoutMilliseconds = 60000;
    });
    const std::string body(900000, 'b');
    RawHTTPClient trickle(server.port(), "127.0.0.2");
    // 20000 bytes arrive at once, then single bytes 20 ms apart, about 50 a second. That is far
    // below 30000 per window, so the pace check cuts the body long before either one-minute
    // time-out.
    trickle.send("POST /echo HTTP/1.1\r\nContent-Length: 900000\r\n\r\n" + body.substr(0, 20000));
    std::thread trickling([&] {
        // A few bytes at a time, never a gap the idle time-out would see.
        for (std::size_t sent = 20000; sent < 20100 && trickle.send("b"); ++sent) std::this_thread::sleep_for(20ms);
    });
    const auto cut = mustParse(trickle.receiveWithin(100000, 5s));
    trickling.join();
    EXPECT_EQ(cut.statusCode, 503);
    EXPECT_EQ(reasonCodeOf(cut), "request-timed-out");
    EXPECT_TRUE(server.hasRejection("request-body-too-slow"));
    // Cutting the body removed its spool file, giving its bytes back to the budget.
    EXPECT_TRUE(server.spoolFiles().empty());

    // The room is free again; a body that keeps the pace over several windows goes through.
    RawHTTPClient steady(server.port(), "127.0.0.3");
    steady.send("POST /echo HTTP/1.1\r\nContent-Length: 900000\r\n\r\n");
    // 100000 bytes every 100 ms is about 1000000 a second, ten times the minimum, kept up over
    // nine sends that span several 300 ms windows.
    for (std::size_t sent = 0; sent < body.size(); sent += 100000) {
        steady.send(std::string_view(body).substr(sent, 100000));
        std::this_thread::sleep_for(100ms);
    }
    const auto passed = mustParse(steady.readUntilClosed());
    EXPECT_EQ(passed.statusCode, 200);
    EXPECT_EQ(passed.body.size(), body.size());
}

TEST(LocalHTTPServerLimitsTest, AClientThatDoesNotReadItsResponseIsClosedAfterTheWriteDeadline) {
    // Larger than what the loopback's socket buffers take in without a reader.
    const std::string large(64 << 20, 'r');
    TestHTTPServer server([&](LocalHTTPServerConfiguration& configuration) {
        // A 200 ms write deadline and a minimum pace of 2^40 bytes a second, far beyond any real
        // transfer, apply to a 64 MiB reply that nobody reads.
        configuration.responseWriteTimeoutMilliseconds = 200;
        configuration.minimumResponseBytesPerSecond = std::int64_t{1} << 40;
        configuration.responseProvider = [&](const LocalHTTPRequestResult&) {
            return HTTPResponse{200, "application/octet-stream", large, {}};
        };
    });
    RawHTTPClient idle(server.port());
    idle.send("GET /large HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return server.hasRejection("response-write-timeout"); }));
    // connectionCount reaching 0 shows the connection was dropped instead of being kept waiting on
    // the reader.
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    // Reading only after the close gets what the socket buffers held, which is less than the whole
    // reply.
    EXPECT_LT(idle.readUntilClosed().size(), large.size()) << "the rest was never sent";
}

TEST(LocalHTTPServerLimitsTest, ProtocolEdgesAreRefusedAtOnce) {
    // A body limit of 1000 bytes and a one-minute time-out, so each refusal below comes from the
    // request itself.
    TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
        configuration.requestBodyLimitBytes = 1000;
        configuration.requestTimeoutMilliseconds = 60000;
    });
    struct Case {
        std::string name;
        std::string request;
        int status;
    };
    // HTTP/0.9 and HTTP/1.2 get 400, and any coding besides chunked gets 501. The chunk size
    // fffffff, hexadecimal for 268435455, passes the 1000-byte limit and gets 413 before its bytes
    // are read. "Chunked" in another letter case is accepted.
    const std::vector<Case> cases{
        {"an HTTP/0.9 request line", "GET /ok HTTP/0.9\r\n\r\n", 400},
        {"HTTP/1.2", "GET /ok HTTP/1.2\r\n\r\n", 400},
        {"gzip under chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", 501},
        {"identity under chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"a chunk larger than the limit, its bytes never sent", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfffffff\r\nab", 413},
        {"chunked alone", "POST /echo HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = mustParse(exchange(server.port(), c.request));
        EXPECT_EQ(response.statusCode, c.status);
        // Even a request line with an unsupported version gets an HTTP/1.1 status line.
        EXPECT_EQ(response.version, "HTTP/1.1");
    }
    EXPECT_TRUE(server.hasRejection("unsupported-transfer-coding"));
}

} // namespace
} // namespace zephrin::testing
