/*
 * Unit tests for the local HTTP server's building blocks, each checked on its own without a
 * socket. The context mapper turns a parsed request head into an `HTTPRequest` and decides the
 * correlation header of the reply. The response writer builds the head and body parts of that
 * reply. The byte budget, the body accumulator and the body pace limit how much and how slowly a
 * client may send. The work scheduler and the rate limiter bound concurrent work and repeated
 * authentication failures.
 */
#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"
#include "ZephrinBridgeShared/Support/UserTemporaryDirectory.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPProviderResponseWriter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyAccumulator.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyPace.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestBodyStoragePolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPRequestContextMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPResponseWriter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerByteBudget.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerRateLimiter.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServerWorkScheduler.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

namespace zephrin {
namespace {

using namespace std::chrono_literals;

// Only a plain decimal with at most one leading sign counts, and a negative value comes back as it
// is. Anything else gives 0, including spaces, hex and a value one past the `int64_t` maximum.
TEST(LocalHTTPRequestContextMapperTest, DeclaredContentLength) {
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"42", 42}, {"+42", 42}, {"-3", -3}, {"", 0}, {"4 2", 0}, {"0x10", 0}, {"+-1", 0}, {"++1", 0}, {"-", 0},
        {"9223372036854775807", 9223372036854775807}, {"9223372036854775808", 0}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(LocalHTTPRequestContextMapper::declaredContentLength({{"Content-Length", value}}), expected) << value;
    // A request without the header declares nothing, which reads as 0.
    EXPECT_EQ(LocalHTTPRequestContextMapper::declaredContentLength({{"host", "x"}}), 0);
    // The header name matches in any case, and of two matches the earlier in the list is used.
    EXPECT_EQ(LocalHTTPRequestContextMapper::declaredContentLength({{"content-length", "7"}, {"CONTENT-LENGTH", "9"}}), 7)
        << "the first one counts";
}

// Names are lower-cased before they are stored, so "X-A" and "x-a" land on one key and the later
// value replaces the earlier.
TEST(LocalHTTPRequestContextMapperTest, NormalizedHeadersAreLowerCaseAndTheLastValueWins) {
    EXPECT_EQ(LocalHTTPRequestContextMapper::normalizedHeaders({{"X-A", "1"}, {"Host", "h"}, {"x-a", "2"}}),
              (std::map<std::string, std::string>{{"host", "h"}, {"x-a", "2"}}));
    EXPECT_TRUE(LocalHTTPRequestContextMapper::normalizedHeaders({}).empty());
}

// The mapper keeps header values untrimmed in the request ("` client-7 `"). Trimming happens only
// when the response context is built.
TEST(LocalHTTPRequestContextMapperTest, RequestFromHeadTakesTheHeadOver) {
    LocalHTTPRequestHead head{"POST", "/x?y=1", 1, 0, {{"X-A", "1"}, {"X-Zephrin-Request-Id", " client-7 "}}};
    const HTTPRequest request = LocalHTTPRequestContextMapper::requestFromHead(std::move(head), "10.0.0.2");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/x?y=1");
    EXPECT_EQ(request.headers, (std::map<std::string, std::string>{{"x-a", "1"}, {"x-zephrin-request-id", " client-7 "}}));
    EXPECT_EQ(request.clientAddress, "10.0.0.2");
    EXPECT_TRUE(request.body.empty());
    // The context takes the version numbers passed in, and it takes the client's request ID only
    // after trimming.
    const LocalHTTPResponseContext context = LocalHTTPRequestContextMapper::responseContext(request, 1, 0);
    EXPECT_EQ(context.versionMinor, 0);
    EXPECT_EQ(context.clientRequestID, "client-7");
}

// There are three cases: without a context no header is added, a header already on the response is
// kept, and otherwise the context's ID is used.
TEST(LocalHTTPRequestContextMapperTest, CorrelationHeaderComesFromTheHeadUnlessPresentOrHeadless) {
    const HTTPResponse plain{400, "text/plain; charset=utf-8", "", {}};
    // `std::nullopt` stands for a request whose head never parsed, so there is no ID to echo.
    EXPECT_TRUE(LocalHTTPRequestContextMapper::responseWithCorrelationHeader(plain, std::nullopt).headers.empty());

    const LocalHTTPResponseContext client{1, 1, "client-7"};
    EXPECT_EQ(LocalHTTPRequestContextMapper::responseWithCorrelationHeader(plain, client).headers.at("x-zephrin-request-id"), "client-7");

    // The router already set an ID, and it must win over the client's.
    const HTTPResponse routed = plain.settingHeader("x-zephrin-request-id", "router-1");
    EXPECT_EQ(LocalHTTPRequestContextMapper::responseWithCorrelationHeader(routed, client).headers.at("x-zephrin-request-id"), "router-1");

    // "bad id" contains a space, so it is not accepted as a client ID and a generated "bridge-" ID
    // is used instead.
    HTTPRequest unsafe;
    unsafe.headers = {{"x-zephrin-request-id", "bad id"}};
    const auto context = LocalHTTPRequestContextMapper::responseContext(unsafe, 1, 1);
    EXPECT_TRUE(LocalHTTPRequestContextMapper::responseWithCorrelationHeader(plain, context).headers.at("x-zephrin-request-id").starts_with("bridge-"));
}

// The check compares the body's data pointer before and after, so a copy would show up as a
// different address.
TEST(LocalHTTPRequestContextMapperTest, TheCorrelationHeaderDoesNotCopyTheBody) {
    // A reply of several megabytes (a rendered raster) must not exist twice while it is written.
    HTTPResponse large{200, "image/pwg-raster", std::string(8 << 20, 'r'), {}};
    const char* bytes = large.body.data();
    const HTTPResponse tagged = LocalHTTPRequestContextMapper::responseWithCorrelationHeader(std::move(large), LocalHTTPResponseContext{});
    // The same buffer means the rvalue overload moved the body instead of copying its 8 MiB.
    EXPECT_EQ(tagged.body.data(), bytes);
    // An empty context also gets an ID, a generated one.
    EXPECT_TRUE(tagged.headers.at("x-zephrin-request-id").starts_with("bridge-"));
}

// Statuses without an entry of their own, such as 202 and 302, fall back to "Error".
TEST(LocalHTTPResponseWriterTest, ReasonPhrases) {
    const std::vector<std::pair<int, std::string_view>> cases{
        {200, "OK"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {410, "Gone"},
        {413, "Payload Too Large"}, {415, "Unsupported Media Type"}, {422, "Unprocessable Content"},
        {429, "Too Many Requests"}, {500, "Internal Server Error"}, {503, "Service Unavailable"}, {202, "Error"}, {302, "Error"}};
    for (const auto& [status, phrase] : cases) EXPECT_EQ(LocalHTTPResponseWriter::reasonPhrase(status), phrase) << status;

    // Every status the bridge API answers with has a phrase of its own.
    for (const int status : {BridgeAPIConstants::HTTPStatus::ok, BridgeAPIConstants::HTTPStatus::badRequest,
                             BridgeAPIConstants::HTTPStatus::unauthorized, BridgeAPIConstants::HTTPStatus::forbidden,
                             BridgeAPIConstants::HTTPStatus::notFound, BridgeAPIConstants::HTTPStatus::gone,
                             BridgeAPIConstants::HTTPStatus::tooManyRequests, BridgeAPIConstants::HTTPStatus::payloadTooLarge,
                             BridgeAPIConstants::HTTPStatus::unsupportedMediaType, BridgeAPIConstants::HTTPStatus::unprocessableContent,
                             BridgeAPIConstants::HTTPStatus::internalServerError, BridgeAPIConstants::HTTPStatus::serviceUnavailable})
        EXPECT_NE(LocalHTTPResponseWriter::reasonPhrase(status), "Error") << status;
}

// Content-Type, Content-Length and "Connection: close" always come first. The response's own
// headers follow, ordered by name without regard to case and with digit runs compared as numbers,
// so x-b9 comes before x-b10.
TEST(LocalHTTPResponseWriterTest, FixedHeadersFirstThenNaturalNameOrder) {
    const HTTPResponse response{200, "image/pwg-raster", "abc",
                                {{"x-zephrin-request-id", "r"}, {"X-Zephrin-PWG-Width", "10"}, {"x-b10", "ten"}, {"x-b9", "nine"},
                                 {"Connection", "keep-alive"}}};
    // The response's own "Connection: keep-alive" is kept as a second header beside the fixed
    // "close", not replacing it.
    const LocalHTTPResponseParts parts = LocalHTTPResponseWriter::makeParts(response, std::nullopt);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Content-Type", "image/pwg-raster"}, {"Content-Length", "3"}, {"Connection", "close"}, {"Connection", "keep-alive"},
        {"x-b9", "nine"}, {"x-b10", "ten"}, {"X-Zephrin-PWG-Width", "10"}, {"x-zephrin-request-id", "r"}};
    EXPECT_EQ(parts.head.headers, expected);
    EXPECT_EQ(parts.body, "abc");
    // The head is serialized as an HTTP/1.1 status line, header lines ending in CRLF and an empty
    // line. 204 has no phrase of its own here, so it reads "Error".
    EXPECT_EQ(LocalHTTPResponseWriter::serializedHead(LocalHTTPResponseWriter::makeParts(HTTPResponse{204, "t", "", {}}, std::nullopt).head),
              "HTTP/1.1 204 Error\r\nContent-Type: t\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // A body mapped from a file follows the one in memory and counts into the length.
    HTTPResponse mapped{200, "image/pwg-raster", "", {}, HTTPBody(std::string(5000, 'r'))};
    // The length counts the in-memory body (0 bytes) plus the file body (5000 bytes), so it comes
    // to 5000.
    const LocalHTTPResponseParts mappedParts = LocalHTTPResponseWriter::makeParts(mapped, std::nullopt);
    EXPECT_EQ(mappedParts.head.headers[1], (std::pair<std::string, std::string>{"Content-Length", "5000"}));
    EXPECT_EQ(mappedParts.fileBody, std::string(5000, 'r'));
    // The context's minor version 0 makes the reply an HTTP/1.0 head.
    const LocalHTTPResponseContext http10{1, 0, std::nullopt};
    EXPECT_EQ(LocalHTTPResponseWriter::makeParts(response, http10).head.versionMinor, 0);
}

// 524288 bytes are 512 KiB. Bodies above that go to the user's temporary directory.
TEST(LocalHTTPRequestBodyStoragePolicyTest, ProductionSpoolsPast512KiBIntoThePrivateUserFolder) {
    const LocalHTTPRequestBodyStoragePolicy policy = LocalHTTPRequestBodyStoragePolicy::production();
    EXPECT_EQ(policy.memoryThresholdBytes, 524288);
    EXPECT_EQ(policy.spoolDirectory(), userTemporaryDirectory());
}

// The first field is the light pool and the second the heavy one. With 8 processors that gives {8,
// 4}, with 3 gives {3, 1}, and even a single processor gets two light workers.
TEST(LocalHTTPServerConcurrencyPolicyTest, PoolsFollowTheProcessorCount) {
    EXPECT_EQ(LocalHTTPServerConcurrencyPolicy::forProcessorCount(8), (LocalHTTPServerConcurrencyPolicy{8, 4}));
    EXPECT_EQ(LocalHTTPServerConcurrencyPolicy::forProcessorCount(1), (LocalHTTPServerConcurrencyPolicy{2, 1}));
    EXPECT_EQ(LocalHTTPServerConcurrencyPolicy::forProcessorCount(3), (LocalHTTPServerConcurrencyPolicy{3, 1}));
}

// The input is in milliseconds: 1500 becomes 1.5 s. Negative values clamp to zero, and the `int64`
// maximum becomes `nanoseconds::max()` instead of wrapping.
TEST(LocalHTTPProviderResponseWriterTest, TimeOutsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(saturatingNanoseconds(1500), 1'500'000'000ns);
    EXPECT_EQ(saturatingNanoseconds(0), 0ns);
    EXPECT_EQ(saturatingNanoseconds(-5), 0ns);
    EXPECT_EQ(saturatingNanoseconds(std::numeric_limits<std::int64_t>::max()), std::chrono::nanoseconds::max());
}

TEST(LocalHTTPServerByteBudgetTest, EachOwnerHoldsAtMostItsShareAndGivesItBack) {
    // The whole budget is 1000 bytes and each named owner may hold at most 250 of it.
    const auto budget = std::make_shared<LocalHTTPServerByteBudget>(1000, 250);
    // Reservations are independent handles on one shared budget, and two of them share the owner
    // "phone".
    LocalHTTPServerByteReservation phone(budget), sameAgain(budget), otherPhone(budget), anonymous(budget);
    phone.setOwner("phone");
    sameAgain.setOwner("phone");
    otherPhone.setOwner("other");
    EXPECT_TRUE(phone.growTo(200));
    // `growTo` sets a total, not an increment: 200 + 51 would pass the phone's 250.
    EXPECT_FALSE(sameAgain.growTo(51)) << "past the phone's share";
    EXPECT_TRUE(sameAgain.growTo(50));
    // 201 + 50 = 251, so the phone cannot grow its first reservation past what its second already
    // holds.
    EXPECT_FALSE(phone.growTo(201));
    EXPECT_TRUE(otherPhone.growTo(250));
    // No owner: only the whole budget counts.
    EXPECT_FALSE(anonymous.growTo(501));
    // 200 + 50 + 250 already reserved, plus 500, fills the 1000 exactly, while 501 would not fit.
    EXPECT_TRUE(anonymous.growTo(500));
    EXPECT_EQ(budget->reserved(), 1000u);

    // `reset` gives the reservation's bytes back to both the whole budget and the owner's share.
    phone.reset();
    EXPECT_TRUE(sameAgain.growTo(200)) << "the share came back";
    LocalHTTPServerByteReservation moved = std::move(sameAgain);
    // After the move the owner is still "phone", so the 250 cap still applies.
    EXPECT_FALSE(moved.growTo(251)) << "a moved reservation keeps its owner";
    moved.reset();
    otherPhone.reset();
    anonymous.reset();
    EXPECT_EQ(budget->reserved(), 0u);
}

// A connection kept open receives body after body through one accumulator: each spooled body draws on
// the budget and its owner's share, also after an earlier body was handed over and still holds its own.
TEST(LocalHTTPRequestBodyAccumulatorTest, EveryBodyOfAKeptConnectionDrawsOnTheSpoolBudget) {
    const testing::TemporaryDirectory folder;
    LocalHTTPRequestBodyStoragePolicy policy;
    // A threshold of 0 sends every byte to the spool file, so each append draws on the budget.
    policy.memoryThresholdBytes = 0;
    policy.spoolDirectory = [&] { return folder.path(); };
    // Each owner may hold 700 of the 1000 bytes, so 600 fits but a further 200 for the same owner
    // does not.
    const auto budget = std::make_shared<LocalHTTPServerByteBudget>(1000, 700);
    LocalHTTPRequestBodyAccumulator accumulator(budget);
    std::vector<HTTPBody> handedOver;
    for (int body = 0; body < 2; ++body) {
        SCOPED_TRACE(body);
        accumulator.setSpoolOwner("phone");
        accumulator.appendToFileBackedStorage(std::string(600, 'a'), policy);
        EXPECT_EQ(budget->reserved(), 600u);
        // The reservation travels with the handed-over body, so `cleanup` must not release it.
        handedOver.push_back(accumulator.takeBody());
        accumulator.cleanup();
        EXPECT_EQ(budget->reserved(), 600u) << "the body handed over holds its bytes";
        // 600 still held by the earlier body plus 200 makes 800, which is above the phone's 700.
        EXPECT_THROW(accumulator.appendToFileBackedStorage(std::string(200, 'b'), policy), LocalHTTPSpoolBudgetExhausted)
            << "past the phone's share beside the body handed over";
        accumulator.cleanup();
        // Destroying the handed-over bodies is what returns their 600 bytes.
        handedOver.clear();
        EXPECT_EQ(budget->reserved(), 0u);
    }
}

// Each window must bring at least rate × window new bytes, or everything left of a declared body.
// Bytes sent early do not carry over into the next window.
TEST(LocalHTTPRequestBodyPaceTest, EveryWindowMustBringTheRateOrTheRestOfTheBody) {
    const auto start = std::chrono::steady_clock::time_point(1h);
    struct Case {
        std::string name;
        std::int64_t declared;                                     // -1: chunked
        std::vector<std::pair<std::int64_t, bool>> windows;        // bytes received by each window's end, kept
    };
    // 1000 bytes a second over 10 s windows: 10000 bytes a window.
    const std::vector<Case> cases{
        {"steady", 100000, {{10000, true}, {20000, true}, {35000, true}}},
        {"a trickle", 100000, {{9999, false}}},
        {"a burst then a trickle", 100000, {{50000, true}, {59999, false}}},
        {"chunked", -1, {{10000, true}, {19999, false}}},
        {"all of a small body", 4000, {{4000, true}}},
        {"short of a small body", 4000, {{3999, false}}},
        {"the end of a larger one", 15000, {{10000, true}, {15000, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1000 bytes a second over 10 s windows means 10000 new bytes per window.
        LocalHTTPRequestBodyPace pace(1000, 10s);
        pace.start(start, c.declared);
        auto now = start;
        for (const auto& [received, kept] : c.windows) {
            EXPECT_EQ(pace.windowEnd(), now + 10s);
            // The next window starts when the check runs, so it ends 10 s after this check and not
            // 10 s after the previous end.
            now = pace.windowEnd() + 5ms;
            // In the burst case 59999 − 50000 = 9999 new bytes falls one short of 10000. In the
            // small body case 4000 of 4000 declared passes although it is under 10000.
            EXPECT_EQ(pace.keptPace(now, received), kept) << received;
            if (!kept) break;
        }
    }
    // With a rate of 0 the window end is the largest time point, so no deadline ever comes.
    EXPECT_EQ(LocalHTTPRequestBodyPace(0, 10s).windowEnd(), std::chrono::steady_clock::time_point::max()) << "no rate, no pace";
}

TEST(LocalHTTPServerWorkSchedulerTest, NeverRunsMoreThanTheLimitOfAPool) {
    // The limits are two light workers and one heavy one.
    LocalHTTPServerWorkScheduler scheduler({2, 1});
    Mutex mutex;
    std::condition_variable changed;
    int running = 0, mostAtOnce = 0, finished = 0;
    bool open = false;
    // Each job counts itself as running, then blocks until the test opens the gate, so the
    // most-at-once count shows the pools' limits.
    const auto work = [&] {
        MutexLock lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        lock.wait(changed, [&] { return open; });
        --running;
        ++finished;
        changed.notify_all();
    };
    // Six light and three heavy jobs queue up, far more than the pools allow.
    for (int i = 0; i < 6; ++i) scheduler.async(LocalHTTPServerWorkClass::light, work);
    for (int i = 0; i < 3; ++i) scheduler.async(LocalHTTPServerWorkClass::heavy, work);
    MutexLock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Exactly three running at once means both pools hold their full share in parallel. The test
    // waits for that before it opens the gate.
    ASSERT_TRUE(lock.waitUntil(changed, deadline, [&] { return running == 3; })) << "both pools start work at once";
    open = true;
    changed.notify_all();
    ASSERT_TRUE(lock.waitUntil(changed, deadline + 20s, [&] { return finished == 9; }));
    // No moment had more than the two light and one heavy limit, even with nine jobs queued.
    EXPECT_EQ(mostAtOnce, 3) << "two light and one heavy";
}

class LocalHTTPServerRateLimiterTest : public ::testing::Test {
protected:
    using Time = LocalHTTPServerRateLimiter::TimePoint;
    // A fixed time point, so the tests do not depend on the real clock.
    const Time start = Time(std::chrono::hours(24 * 365 * 50));

    void fail(LocalHTTPServerRateLimiter& limiter, const std::string& client, int times, Time at) {
        for (int i = 0; i < times; ++i) limiter.recordAuthFailure(client, at);
    }
};

// The default limiter needs five failures in a window that still includes failures exactly 60 s
// old, and then it locks the client out for 30 s.
TEST_F(LocalHTTPServerRateLimiterTest, FifthFailureWithinTheWindowLocksOutForThirtySeconds) {
    LocalHTTPServerRateLimiter limiter;
    fail(limiter, "10.0.0.2", 4, start);
    EXPECT_FALSE(limiter.shouldReject("10.0.0.2", start + 1s));
    fail(limiter, "10.0.0.2", 1, start + 60s);  // the first four are exactly 60 seconds old: still counted
    EXPECT_TRUE(limiter.shouldReject("10.0.0.2", start + 61s));
    EXPECT_FALSE(limiter.shouldReject("10.0.0.3", start + 61s)) << "other clients are not affected";
    // The lockout began with the fifth failure at +60 s, so it still holds at +89 s.
    EXPECT_TRUE(limiter.shouldReject("10.0.0.2", start + 60s + 29s));
    EXPECT_FALSE(limiter.shouldReject("10.0.0.2", start + 60s + 30s)) << "free again exactly at the end";

    // The failures that caused the lockout were forgotten: four more do not lock again, a fifth does.
    fail(limiter, "10.0.0.2", 4, start + 95s);
    // After the lockout the count starts from zero, so four new failures stay below the limit.
    EXPECT_FALSE(limiter.shouldReject("10.0.0.2", start + 96s));
    fail(limiter, "10.0.0.2", 1, start + 96s);
    EXPECT_TRUE(limiter.shouldReject("10.0.0.2", start + 97s));
}

// At +61 s the four failures from `start` are more than 60 s old and drop out of the count.
TEST_F(LocalHTTPServerRateLimiterTest, FailuresOlderThanTheWindowStopCounting) {
    LocalHTTPServerRateLimiter limiter;
    fail(limiter, "c", 4, start);
    // Only this failure remains in the window, so no lockout yet.
    fail(limiter, "c", 1, start + 61s);
    EXPECT_FALSE(limiter.shouldReject("c", start + 62s));
    fail(limiter, "c", 4, start + 62s);
    EXPECT_TRUE(limiter.shouldReject("c", start + 62s)) << "one at 61 s and four at 62 s make five";
}

// The options are read as: five failures, a 60 s window, a 30 s lockout and at most three client
// records. Four clients therefore leave three.
TEST_F(LocalHTTPServerRateLimiterTest, IdleRecordsAreDroppedAndOverflowRemovesTheOldest) {
    LocalHTTPServerRateLimiter limiter({5, 60.0, 30.0, 3});
    fail(limiter, "oldest", 4, start);
    fail(limiter, "b", 1, start + 1s);
    fail(limiter, "c", 1, start + 2s);
    fail(limiter, "d", 1, start + 3s);
    // Recording a fourth client pushed out the record with the oldest failures.
    EXPECT_EQ(limiter.recordCount(), 3u);
    // "oldest" comes back as a new record with one failure, because its four earlier ones went
    // with the evicted record.
    fail(limiter, "oldest", 1, start + 4s);
    EXPECT_FALSE(limiter.shouldReject("oldest", start + 5s)) << "its four earlier failures went with its record";

    // A lookup also prunes: at +200 s no record has a failure in the window or an active lockout,
    // so all of them go.
    limiter.shouldReject("anyone", start + 200s);
    EXPECT_EQ(limiter.recordCount(), 0u) << "nothing within the window, no lockout: dropped";
}

} // namespace
} // namespace zephrin
