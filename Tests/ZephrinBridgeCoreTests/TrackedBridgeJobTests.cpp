/*
 * Tests the conversions between dates and seconds since the reference date, and TrackedBridgeJob's
 * JSON form, which stores dates as such seconds in a double. The conversions must round-trip
 * fractions of a second and dates far before the reference. minimalJob builds the smallest valid
 * job. Each test extends it, or edits its JSON, before decoding with fromJSON. Decoding rejects
 * wrong types, unknown states, impossible dates and missing required fields with
 * JSONDecodingError, while absent or null optionals read as absent.
 */
#include "ZephrinBridgeCore/PrintJob/ReferenceDate.hpp"
#include "ZephrinBridgeCore/PrintJob/TrackedBridgeJob.hpp"
#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/JSONWriter.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using namespace std::chrono_literals;

// A fixed clock reading with a fraction of a second, as a live clock would give.
const auto fixedNow = *parseISO8601("2026-12-13T10:15:30.250Z");

// Optional fields such as photoCount and lastActiveAt stay unset, so toJSON omits them and the
// absence test can compare against this job.
TrackedBridgeJob minimalJob() {
    TrackedBridgeJob job;
    job.queueName = "Office";
    job.jobID = "helper-0123456789abcdef";
    job.jobName = "Photos [ZR-0123456789ab]";
    job.estimatedPages = 2;
    job.submittedAt = fixedNow;
    job.lastKnownState = BridgeJobState::queued;
    return job;
}

// Seconds are signed and fractional: one minute and half a second after the reference reads 60.5,
// and one second before it reads -1. Infinity, NaN, 1e300 in either sign and even 1e12 give no
// date rather than an out-of-range time point.
TEST(ReferenceDateTest, SecondsCountFromTheStartOf2001) {
    EXPECT_EQ(secondsSinceReferenceDate(*parseISO8601("2001-01-01T00:00:00Z")), 0.0);
    EXPECT_EQ(secondsSinceReferenceDate(*parseISO8601("2001-01-01T00:01:00.5Z")), 60.5);
    EXPECT_EQ(secondsSinceReferenceDate(*parseISO8601("2000-12-31T23:59:59Z")), -1.0);
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(60.5), *parseISO8601("2001-01-01T00:01:00.5Z"));
    for (const double outside : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300, -1e300, 1e12})
        EXPECT_FALSE(dateFromSecondsSinceReferenceDate(outside).has_value()) << outside;
}

TEST(ReferenceDateTest, EarliestDatesOfTheClockConvertBothWays) {
    using namespace std::chrono;
    // The clock reaches back to 1677; from about 1708 on back, a date lies further from 2001 than
    // a count of nanoseconds can hold, though the date itself is within the clock's range.
    for (const long long offset : {-9'000'000'000LL, -10'000'000'000LL, -10'200'000'000LL}) {
        const system_clock::time_point date{referenceDate.time_since_epoch() + seconds(offset)};
        EXPECT_EQ(dateFromSecondsSinceReferenceDate(static_cast<double>(offset)), date) << offset;
        EXPECT_EQ(secondsSinceReferenceDate(date), static_cast<double>(offset)) << offset;

        // A recent-jobs file holding such a date reads and writes it unchanged.
        nlohmann::json json = minimalJob().toJSON();
        json["submittedAt"] = static_cast<double>(offset);
        const TrackedBridgeJob job = TrackedBridgeJob::fromJSON(json);
        EXPECT_EQ(job.submittedAt, date) << offset;
        EXPECT_EQ(job.toJSON()["submittedAt"].get<double>(), json["submittedAt"].get<double>()) << offset;
    }
    // An offset 2,000,000 seconds beyond the last accepted one already yields no date.
    EXPECT_FALSE(dateFromSecondsSinceReferenceDate(-10'202'000'000.0).has_value());
}

// Keys are written in a fixed order and unset optionals are left out. lastActiveAt, 45 seconds
// later, writes as the submittedAt value plus 45.
TEST(TrackedBridgeJobTest, WritesFieldsInOrderWithDatesAsReferenceSeconds) {
    TrackedBridgeJob job = minimalJob();
    job.copies = 2;
    job.lastActiveAt = fixedNow + 45s;
    job.activePollCount = 3;
    const std::string text = writeJSON(job.toJSON());
    // 2026-12-13T10:15:30.25Z is 818849730.25 seconds after 2001-01-01.
    EXPECT_EQ(text,
              "{\"queueName\":\"Office\",\"jobID\":\"helper-0123456789abcdef\",\"jobName\":\"Photos [ZR-0123456789ab]\","
              "\"estimatedPages\":2,\"copies\":2,\"submittedAt\":818849730.25,\"lastKnownState\":\"queued\","
              "\"wasObservedInCUPS\":false,\"activePollCount\":3,\"lastActiveAt\":818849775.25}");
}

TEST(TrackedBridgeJobTest, RoundTripsEveryFieldThroughJSON) {
    TrackedBridgeJob job = minimalJob();
    job.photoCount = 4;
    job.paperSize = "fourBySix";
    job.paperType = "photo";
    job.printQuality = "best";
    job.copies = 2;
    job.usesBorderlessMedia = true;
    job.configVersion = "cfg-9";
    job.payloadBytes = 123456;
    job.payloadFingerprint = "sha256:ab";
    job.submissionID = "sub-1";
    job.validationID = "val-1";
    job.requestedTicketHash = "sha256:req";
    job.resolvedTicketHash = "sha256:res";
    job.lastKnownState = BridgeJobState::paused;
    job.wasObservedInCUPS = true;
    job.activePollCount = 7;
    job.lastActiveAt = fixedNow + 90s + 125ms;
    // Passing through dumped text and json_decoding::parse checks number formatting too; the extra
    // 125ms checks that milliseconds survive the double.
    const auto decoded = TrackedBridgeJob::fromJSON(json_decoding::parse(job.toJSON().dump()));
    EXPECT_EQ(decoded, job);
    EXPECT_EQ(decoded.trackingKey(), "Office::helper-0123456789abcdef");
}

// A null optional reads as absent and unknown keys are ignored, so the decoded job equals
// minimalJob and writes photoCount out again as absent.
TEST(TrackedBridgeJobTest, AbsentOptionalsStayAbsentAndNullsReadAsAbsent) {
    nlohmann::json json = minimalJob().toJSON();
    EXPECT_FALSE(json.contains("photoCount"));
    EXPECT_FALSE(json.contains("lastActiveAt"));
    json["photoCount"] = nullptr;
    json["lastActiveAt"] = nullptr;
    json["unknownKey"] = "ignored";
    const auto decoded = TrackedBridgeJob::fromJSON(json);
    EXPECT_EQ(decoded, minimalJob());
    EXPECT_FALSE(decoded.toJSON().contains("photoCount"));
}

// States must be exact known names, and canceled is not one of them. Dates must be in-range
// numbers, not ISO strings or null. Booleans, counts and strings must have their exact JSON types,
// and a fractional page count is refused. activePollCount is required: leaving it out throws.
TEST(TrackedBridgeJobTest, RejectsBadStatesMissingFieldsAndImpossibleDates) {
    const std::vector<std::pair<std::string, nlohmann::json>> cases{
        {"lastKnownState", "Printing"}, {"lastKnownState", "canceled"}, {"submittedAt", "2026-12-13T10:15:30Z"},
        {"submittedAt", nullptr},       {"submittedAt", 1e300},         {"wasObservedInCUPS", 1},
        {"estimatedPages", 2.5},        {"copies", "2"},                {"lastActiveAt", "yesterday"},
    };
    for (const auto& [key, value] : cases) {
        nlohmann::json json = minimalJob().toJSON();
        json[key] = value;
        EXPECT_THROW(TrackedBridgeJob::fromJSON(json), JSONDecodingError) << key << " = " << value;
    }
    nlohmann::json missing = minimalJob().toJSON();
    missing.erase("activePollCount");
    EXPECT_THROW(TrackedBridgeJob::fromJSON(missing), JSONDecodingError);
}

// A whole number of seconds written as an integer decodes to the same date as its double form.
TEST(TrackedBridgeJobTest, ReadsWholeSecondDatesWrittenAsIntegers) {
    nlohmann::json json = minimalJob().toJSON();
    json["submittedAt"] = 818849730;
    EXPECT_EQ(TrackedBridgeJob::fromJSON(json).submittedAt, *parseISO8601("2026-12-13T10:15:30Z"));
}

} // namespace
} // namespace zephrin
