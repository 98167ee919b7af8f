/*
 * Checks that the logger, metrics and audit outlets built by
 * `BridgeAPIProductionObservability::makeSupport` write the expected number and shape of lines,
 * and tests the sampling gate on its own. The fixture's sink appends each written line to `lines`,
 * so one vector collects the output of all three outlets and tests count it by prefix. Routine
 * successes are written on the first of every twenty calls per key. Errors, slow requests and
 * non-routine audit events are always written. A failure that has a message gets a second line
 * carrying that message with its paths redacted.
 */
#include "ZephrinDodIzozud/Bootstrap/BridgeAPIProductionObservability.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

// Request ID, route and path are fixed, so events from one test differ only by method, status and
// duration; the tests rely on method and status to separate sampling keys.
BridgeAPILogEvent logEvent(std::string method, int statusCode, double milliseconds = 12.5) {
    BridgeAPILogEvent event;
    event.requestID = "R1";
    event.routeName = "health";
    event.method = std::move(method);
    event.path = "/health";
    event.statusCode = statusCode;
    event.durationMilliseconds = milliseconds;
    return event;
}

BridgeAPIMetricsEvent metricsEvent(int statusCode, double milliseconds) {
    BridgeAPIMetricsEvent event;
    event.requestID = "R1";
    event.routeName = "health";
    event.method = "GET";
    event.path = "/health";
    event.statusCode = statusCode;
    event.durationMilliseconds = milliseconds;
    return event;
}

BridgeAPIAuditEvent auditEvent(BridgeAPIAuditEventName name, BridgeAPIAuditOutcome outcome) {
    BridgeAPIAuditEvent event;
    event.name = name;
    event.outcome = outcome;
    event.requestID = "R1";
    event.routeName = "route";
    event.method = "POST";
    event.path = "/route";
    // The status follows the outcome: 200 when accepted, 404 otherwise.
    event.statusCode = outcome == BridgeAPIAuditOutcome::accepted ? 200 : 404;
    return event;
}

class BridgeAPIProductionObservabilityTest : public ::testing::Test {
protected:
    // Every line an outlet writes goes into `lines` through this sink, in write order.
    BridgeAPIRequestRouterDependencies::Support support = BridgeAPIProductionObservability::makeSupport(
        {"BridgeAPISurface", "/health", "4", "4", 2}, {}, [this](std::string line) { lines.push_back(std::move(line)); }, systemWallClock());
    std::vector<std::string> lines;

    // Logger and metrics share `lines`, so a count by prefix is what keeps the two outlets apart.
    std::size_t linesStartingWith(std::string_view prefix) const {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
    }
};

// The index is the call number minus one: after call 20 (index 19) there is still one line, and
// call 21 (index 20) adds the second.
TEST_F(BridgeAPIProductionObservabilityTest, RoutineSuccessesAreWrittenOnceInTwenty) {
    std::vector<std::size_t> logLinesAfter;
    for (int call = 1; call <= 41; ++call) {
        support.logger.record(logEvent("GET", 200));
        support.metrics.record(metricsEvent(200, 12.5));
        // The count is taken after every call, so a written call shows up as a step in the counts.
        logLinesAfter.push_back(linesStartingWith("ZephrinDodIzozud api "));
    }
    // Calls 1, 21 and 41 are written, by both outlets.
    EXPECT_EQ(logLinesAfter[0], 1u);
    // Calls 2 to 20 add nothing.
    EXPECT_EQ(logLinesAfter[19], 1u);
    EXPECT_EQ(logLinesAfter[20], 2u);
    EXPECT_EQ(logLinesAfter[40], 3u);
    EXPECT_EQ(linesStartingWith("ZephrinDodIzozud metric "), 3u);
}

// Only the first 200 is sampled. The three 400 log events, the three 503 metrics and the three 500
// ms metrics are all written, giving 1 + 3 = 4 api lines and 3 + 3 = 6 metric lines.
TEST_F(BridgeAPIProductionObservabilityTest, ErrorsAndSlowRequestsAreAlwaysWritten) {
    support.logger.record(logEvent("GET", 200));
    for (int call = 0; call < 3; ++call) {
        support.logger.record(logEvent("GET", 400));
        support.metrics.record(metricsEvent(503, 1));
        support.metrics.record(metricsEvent(200, 500.0));
    }
    // One sampled success plus three errors.
    EXPECT_EQ(linesStartingWith("ZephrinDodIzozud api "), 4u);
    // Both the 503 and the 500 ms success are written on each of the three rounds.
    EXPECT_EQ(linesStartingWith("ZephrinDodIzozud metric "), 6u);
    // The errors advanced no counter: the next success is the second of its key, not written.
    support.logger.record(logEvent("GET", 200));
    EXPECT_EQ(linesStartingWith("ZephrinDodIzozud api "), 4u);
    // Another method counts apart.
    support.logger.record(logEvent("HEAD", 200));
    EXPECT_EQ(linesStartingWith("ZephrinDodIzozud api "), 5u);
}

// The api line has no room for a cause; the line right after it carries it, its paths redacted.
TEST_F(BridgeAPIProductionObservabilityTest, AFailureOfTheBridgeHasItsCauseOnTheLineAfterItsAPILine) {
    // A bridge failure with a reason code and a two-line message holding a file path and a
    // home-directory path.
    BridgeAPILogEvent failed = logEvent("POST", 500);
    failed.level = BridgeAPILogLevel::error;
    failed.reasonCode = "unknown";
    failed.message = "cannot write jobs/unit.pdf: No space left on device\nin /home/ana/.local/share/x";
    support.logger.record(failed);
    BridgeAPILogEvent withoutCause = logEvent("POST", 503);
    withoutCause.level = BridgeAPILogLevel::error;
    support.logger.record(withoutCause);
    // The api line for the 500, its api_failure line, then the 503's api line with no follow-up,
    // because that event has no message.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("ZephrinDodIzozud api level=error request_id=R1 submission_id=- route=health method=POST status=500"));
    // The newline in the message becomes a space, and the home-directory part is replaced by
    // `<user-path>`.
    EXPECT_EQ(lines[1], "ZephrinDodIzozud api_failure request_id=R1 route=health "
                        "message=\"cannot write jobs/unit.pdf: No space left on device in <user-path>\"");
    EXPECT_TRUE(lines[2].starts_with("ZephrinDodIzozud api level=error request_id=R1 submission_id=- route=health method=POST status=503"))
        << "a failure without a cause has its api line alone";
}

// Out of three identical events, only the accepted health read is thinned to one line. An accepted
// submission, a rejected route and an issued pairing token are written every time.
TEST_F(BridgeAPIProductionObservabilityTest, AuditEventsAreSampledOnlyWhenRoutineAndAccepted) {
    struct Case {
        const char* name;
        BridgeAPIAuditEventName event;
        BridgeAPIAuditOutcome outcome;
        std::size_t linesOfThree;
    };
    // linesOfThree is how many of the three recorded events must reach the output.
    const std::vector<Case> cases = {
        {"submission accepted", BridgeAPIAuditEventName::submitAccepted, BridgeAPIAuditOutcome::accepted, 3},
        {"health read", BridgeAPIAuditEventName::healthChecked, BridgeAPIAuditOutcome::accepted, 1},
        {"unknown route refused", BridgeAPIAuditEventName::routeNotFound, BridgeAPIAuditOutcome::rejected, 3},
        {"pairing token issued", BridgeAPIAuditEventName::pairingTokenIssued, BridgeAPIAuditOutcome::accepted, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the captured lines are cleared between cases; the support and its sampling state
        // carry over.
        lines.clear();
        for (int call = 0; call < 3; ++call) support.audit.record(auditEvent(c.event, c.outcome));
        EXPECT_EQ(linesStartingWith("ZephrinDodIzozud audit "), c.linesOfThree);
    }
}

// The gate works on any key string. Sixty calls on one key are sampled at 1, 21 and 41, and a key
// never seen before is sampled on its first call.
TEST(BridgeAPIProductionObservabilityGateTest, TheFirstOfEveryTwentyCallsPerKey) {
    BridgeAPIProductionObservabilityGate gate;
    std::vector<int> sampled;
    for (int call = 1; call <= 60; ++call)
        if (gate.sampledSuccess("log:GET:health:200")) sampled.push_back(call);
    EXPECT_EQ(sampled, (std::vector<int>{1, 21, 41}));
    // The first call on a different key is sampled, unaffected by the sixty calls before it.
    EXPECT_TRUE(gate.sampledSuccess("metric:GET:health:200"));
}

} // namespace
} // namespace zephrin
