/*
 * Tests the diagnostic redaction policy, the ring of recent diagnostic events, the support object
 * that sends one record to the log, metric and audit outputs, and the system runtime's ID maker.
 * Each field key has its own rule: keep after trimming, cut to length, replace with "[redacted]",
 * shorten a hash, turn a name into a short hashed identifier, or drop the field. The support tests
 * check that every output receives the same redacted fields, and that only the diagnostic ring
 * replaces queue and submission names with hashed identifiers.
 */
#include "ZephrinBridgeShared/Support/Fnv1a.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationDiagnosticRedactionPolicy.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRuntime.hpp"
#include "RecordingPrintApplicationSupport.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

// The first limit caps field values and the second caps messages. Past a limit, text is cut to
// that many characters and "..." is appended.
const PrintApplicationDiagnosticRedactionPolicy policy{80, 160};

TEST(PrintApplicationRedactionPolicyTest, FieldRuleKeepsCutsRedactsShortensOrDrops) {
    // A hash keeps its "sha256:" prefix plus five characters, then "...". A value with no prefix,
    // such as "abcde", still gets "..." although nothing was cut.
    const std::string hash = "sha256:" + std::string(64, 'a');
    struct Case {
        std::string key;
        std::string value;
        std::optional<std::string> expected;
    };
    // Paper size is trimmed, and blank or empty values are dropped. A slash makes it "[redacted]",
    // while paper type keeps spaces, commas, dots, underscores, hyphens and Chinese characters.
    // Two hundred characters of failure text cut to 80 plus "...". A failure text holding a
    // user-folder path, even in capitals, or a bearer token is dropped whole. The bundle ID is
    // trimmed before hashing. Header values, output paths, device URIs and unknown keys are
    // dropped, and keys match case-sensitively, so "PaperSize" is dropped.
    const std::vector<Case> cases{
        {"paperSize", "  4x6  ", "4x6"},
        {"paperSize", "", std::nullopt},
        {"paperSize", " \n ", std::nullopt},
        {"paperSize", "A4/Photo", "[redacted]"},
        {"paperType", "相纸 光面, photo_paper-1.0", "相纸 光面, photo_paper-1.0"},
        {"printSystemFailure", std::string(200, 'x'), std::string(80, 'x') + "..."},
        {"printSystemFailure", "cannot read /USERS/me/x", std::nullopt},
        {"printSystemFailure", "Bearer abc", std::nullopt},
        {"resolvedTicketHash", hash, "sha256:aaaaa..."},
        {"payloadFingerprint", "abcde", "abcde..."},
        {"bundleID", " bundle-1 ", "bundle-" + fnv1a64Hex("bundle-1").substr(0, 8)},
        {"headerValue", "1", std::nullopt},
        {"outputPath", "1", std::nullopt},
        {"deviceURI", "usb", std::nullopt},
        {"color", "red", std::nullopt},
        {"PaperSize", "A4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        EXPECT_EQ(policy.sanitizedFieldValue(c.key, c.value), c.expected);
    }
    // A dropped value removes its key from the map, while "copies" passes unchanged. The result is
    // a std::map, so keys come out sorted.
    EXPECT_EQ(policy.sanitizedFields({{"paperSize", "A4"}, {"color", "red"}, {"copies", "2"}}),
              (std::map<std::string, std::string>{{"copies", "2"}, {"paperSize", "A4"}}));
}

TEST(PrintApplicationRedactionPolicyTest, MessageRuleAndIdentifiers) {
    const std::string long161 = std::string(160, 'm') + "n";
    // 161 characters cut to the first 160 plus "...".
    EXPECT_EQ(policy.sanitizedMessage(long161), std::string(160, 'm') + "...");
    // In a message a bearer token redacts the whole text, whereas the same token in a failure
    // field drops the field.
    EXPECT_EQ(policy.sanitizedMessage("token was Bearer x"), "[redacted]");
    EXPECT_EQ(policy.sanitizedMessage("   "), std::nullopt);
    // Characters, not bytes: 160 Chinese characters fit.
    std::string chinese;
    for (int i = 0; i < 160; ++i) chinese += "纸";
    // The limit counts characters, not UTF-8 bytes. These 160 characters are 480 bytes and are
    // kept whole.
    EXPECT_EQ(policy.sanitizedMessage(chinese), chinese);

    // Empty input still gets a fixed 16-hex-digit fingerprint.
    EXPECT_EQ(PrintApplicationDiagnosticRedactionPolicy::fingerprint(""), "cbf29ce484222325");
    // The name is trimmed before hashing, and the identifier is the given prefix plus the first
    // eight hex characters of the hash.
    EXPECT_EQ(PrintApplicationDiagnosticRedactionPolicy::diagnosticIdentifier(" Office ", "queue"),
              "queue-" + fnv1a64Hex("Office").substr(0, 8));
    // Blank or absent input gives no identifier at all.
    EXPECT_EQ(PrintApplicationDiagnosticRedactionPolicy::diagnosticIdentifier(" ", "queue"), std::nullopt);
    EXPECT_EQ(PrintApplicationDiagnosticRedactionPolicy::diagnosticIdentifier(std::nullopt, "queue"), std::nullopt);
}

TEST(PrintApplicationDiagnosticsTest, KeepsTheNewestEventsInOrder) {
    // The ring holds at most 100 events.
    PrintApplicationDiagnostics ring(100);
    // 250 records into room for 100 drop the oldest 150.
    for (int i = 1; i <= 250; ++i) ring.record(PrintApplicationDiagnosticEvent{{}, std::to_string(i), {}, {}, {}, {}, {}});
    const auto events = ring.events();
    ASSERT_EQ(events.size(), 100u);
    // Survivors stay oldest first: 151 at the front, 250 at the back.
    EXPECT_EQ(events.front().name, "151");
    EXPECT_EQ(events.back().name, "250");
}

TEST(PrintApplicationSupportTest, EmitsOneEventToEveryOutputWithRedactedFieldsAndShortIdentifiersInTheRing) {
    testing::RecordingPrintApplicationSupport recording;
    recording.support().record(PrintApplicationLogLevel::info, "ticket_validation_accepted",
                               {.queueName = "Office", .submissionID = "S-1"}, std::nullopt,
                               {{"paperSize", "A4"}, {"tokenValue", "secret"}, {"resolvedTicketHash", "sha256:0123456789"}},
                               PrintApplicationAuditEventName::ticketValidationAccepted);
    // One record reaches all three outputs, in the order log, metric, audit.
    EXPECT_EQ(recording.outputOrder(), (std::vector<std::string>{"log", "metric", "audit"}));
    // tokenValue is dropped and the hash is shortened. This same map is expected in every output
    // and in the ring.
    const std::map<std::string, std::string> fields{{"paperSize", "A4"}, {"resolvedTicketHash", "sha256:01234..."}};
    // The log, metric and audit events keep "Office" and "S-1" exactly as given.
    EXPECT_EQ(recording.logs().at(0),
              (PrintApplicationLogEvent{PrintApplicationLogLevel::info, "ticket_validation_accepted", "Office", "S-1", std::nullopt,
                                        std::nullopt, fields}));
    EXPECT_EQ(recording.metrics().at(0), (PrintApplicationMetricsEvent{"ticket_validation_accepted", "Office", "S-1", std::nullopt, fields}));
    EXPECT_EQ(recording.audits().at(0),
              (PrintApplicationAuditEvent{PrintApplicationAuditEventName::ticketValidationAccepted, PrintApplicationAuditOutcome::accepted,
                                          "Office", "S-1", std::nullopt, std::nullopt, fields}));
    const PrintApplicationDiagnosticEvent diagnostic = recording.diagnosticEvents().at(0);
    // The timestamp comes from the recording support's clock.
    EXPECT_EQ(diagnostic.recordedAt, recording.time);
    // Only the ring replaces names with prefixed eight-character hashes.
    EXPECT_EQ(diagnostic.queueName, "queue-" + fnv1a64Hex("Office").substr(0, 8));
    EXPECT_EQ(diagnostic.submissionID, "submission-" + fnv1a64Hex("S-1").substr(0, 8));
    EXPECT_EQ(diagnostic.fields, fields);
    // A JSON round trip of the diagnostic keeps its name.
    EXPECT_EQ(PrintApplicationDiagnosticEvent::fromJSON(nlohmann::json::parse(diagnostic.toJSON().dump())).name, diagnostic.name);
}

TEST(PrintApplicationSupportTest, QueueInspectionFieldsKeepTheirOwnKeysOverTheRuleEvidence) {
    testing::RecordingPrintApplicationSupport recording;
    const QueueInspection inspection{QueueStatus::paused, "media-empty", std::nullopt, true, true, QueueInspectionMessageKey::mediaEmpty,
                                     QueueInspectionRuleEvidence{"ipp.media_empty",
                                                                 {{"reason_summary", "media-empty"},
                                                                  {"states", "3"},
                                                                  {"has_physical_evidence", "true"},
                                                                  {"unmapped", "x"}}}};
    // A queue inspection is logged once with no audit, and the job ID is carried through.
    recording.support().recordQueueInspection("job_status_queue_inspection", "Office", std::nullopt, "helper-1", inspection);
    ASSERT_EQ(recording.logs().size(), 1u);
    EXPECT_TRUE(recording.audits().empty());
    EXPECT_EQ(recording.logs()[0].jobID, "helper-1");
    // Only status, reason code and three evidence keys appear, the evidence keys renamed with a
    // queueRule prefix. The inspection's two flags and the unmapped evidence key are left out.
    EXPECT_EQ(recording.logs()[0].fields, (std::map<std::string, std::string>{{"queueInspectionStatus", "paused"},
                                                                              {"queueInspectionReasonCode", "media-empty"},
                                                                              {"queueRuleID", "ipp.media_empty"},
                                                                              {"queueRuleReasonSummary", "media-empty"},
                                                                              {"queueRuleStates", "3"},
                                                                              {"queueRuleHasPhysicalEvidence", "true"}}));
}

TEST(PrintApplicationRuntimeTest, SystemRuntimeMakesUpperCaseUUIDs) {
    const PrintApplicationRuntime runtime = PrintApplicationRuntime::system();
    const std::string id = runtime.makeID();
    // 36 characters is the hyphenated UUID text form. With no lowercase a–f present, any hex
    // letters are upper case.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
    // Two calls give different IDs.
    EXPECT_NE(id, runtime.makeID());
}

} // namespace
} // namespace zephrin
