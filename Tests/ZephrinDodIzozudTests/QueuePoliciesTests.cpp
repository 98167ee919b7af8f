/*
 * Tests pin down two queue policies and the message-key names they produce. The discovery policy
 * turns a queue's status, device URI and duplicate count into a score, and filters names down to
 * those worth showing. The inspection policy maps IPP state reasons, printer states and physical
 * evidence to a status, a recovery decision, a message key and the rule that decided. The last
 * test checks that message keys convert to and from their raw strings without loss.
 */
#include "ZephrinDodIzozud/Domain/PrintingDomain/QueueDiscoveryPolicy.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/QueueInspectionPolicy.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using Key = QueueInspectionMessageKey;

TEST(QueueDiscoveryPolicyTest, ScoresStatusSharedDevicesAndMissingURIs) {
    struct Case {
        QueueStatus status;
        std::optional<std::string> deviceURI;
        std::int64_t duplicates;
        int score;
    };
    // A whitespace-only URI scores 20 where a real URI with the same idle status and count scores
    // 0, so blank URIs count as missing.
    const std::vector<Case> cases{
        {QueueStatus::idle, "usb://EPSON/X", 1, 0},     {QueueStatus::printing, "usb://EPSON/X", 2, 10},
        {QueueStatus::idle, " \n\t", 1, 20},            {QueueStatus::unknown, "usb://x", 0, 20},
        {QueueStatus::searching, "usb://x", 1, 40},     {QueueStatus::paused, std::nullopt, 1, 80},
        {QueueStatus::offline, std::nullopt, 3, 110},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueueDiscoveryPolicy::score(c.status, c.deviceURI, c.duplicates), c.score)
            << static_cast<int>(c.status) << " " << c.deviceURI.value_or("<none>") << " " << c.duplicates;
}

// Names whose prefix matches "Zephrin", in any case, are the app's own queues.
TEST(QueueDiscoveryPolicyTest, ShowsPhysicalQueuesAndHidesOwnQueuesWhenOthersRemain) {
    const auto evidence = [](QueueStatus status, bool physical) { return QueueDiscoveryPolicyEvidence{status, physical}; };
    const std::map<std::string, QueueDiscoveryPolicyEvidence> byName{
        {"Zephrin_A", evidence(QueueStatus::idle, true)},   {"Office", evidence(QueueStatus::idle, true)},
        {"Lab", evidence(QueueStatus::unknown, true)},      {"Wifi", evidence(QueueStatus::searching, true)},
        {"Gone", evidence(QueueStatus::offline, true)},     {"Ghost", evidence(QueueStatus::idle, false)},
        {"ZEPHRIN_B", evidence(QueueStatus::printing, true)},
    };
    using Names = std::vector<std::string>;
    // The own queue is dropped because Office is still visible; alone it is kept.
    EXPECT_EQ(QueueDiscoveryPolicy::primaryVisibleQueueNames({"Zephrin_A", "Office"}, byName), Names{"Office"});
    EXPECT_EQ(QueueDiscoveryPolicy::primaryVisibleQueueNames({"Zephrin_A"}, byName), Names{"Zephrin_A"});
    // Wifi is searching, so it is hidden; with no other queue left, both own queues stay, in input
    // order.
    EXPECT_EQ(QueueDiscoveryPolicy::primaryVisibleQueueNames({"ZEPHRIN_B", "Wifi", "Zephrin_A"}, byName), (Names{"ZEPHRIN_B", "Zephrin_A"}));
    // Lab (unknown) and Office survive; a searching, offline or non-physical queue, or a name
    // absent from the map, is dropped.
    EXPECT_EQ(QueueDiscoveryPolicy::primaryVisibleQueueNames({"Lab", "Wifi", "Gone", "Ghost", "Unlisted", "Office"}, byName),
              (Names{"Lab", "Office"}));
    EXPECT_TRUE(QueueDiscoveryPolicy::primaryVisibleQueueNames({"Ghost", "Wifi"}, byName).empty());
}

TEST(QueueInspectionPolicyTest, FirstMatchingRuleDecides) {
    struct Case {
        std::vector<std::string> reasons;
        std::vector<std::string> states;
        bool physical;
        QueueStatus status;
        std::optional<std::string> reasonCode;
        bool recoverable;
        std::optional<Key> key;
        const char* ruleID;
    };
    // Rows follow rule priority: media and door reasons win over any state, missing physical
    // evidence comes next, and numeric states "3", "4" and "5" act like idle, processing and
    // stopped. "offline-report" only means offline while processing.
    const std::vector<Case> cases{
        {{"media-empty-error"}, {"idle"}, true, QueueStatus::paused, "media-empty", true, Key::mediaEmpty, "ipp.media_empty"},
        {{"OUT_OF_PAPER"}, {}, false, QueueStatus::paused, "media-empty", true, Key::mediaEmpty, "ipp.media_empty"},
        {{"media-jam-warning"}, {}, false, QueueStatus::paused, "media-jam", true, Key::mediaJam, "ipp.media_jam"},
        {{"cover-open"}, {"processing"}, true, QueueStatus::paused, "door-open", true, Key::doorOpen, "ipp.door_open"},
        {{"connecting-to-device"}, {"idle"}, false, QueueStatus::searching, "connecting-to-device", true, Key::connectingToDevice,
         "ipp.no_physical_evidence_connecting"},
        {{}, {"idle"}, false, QueueStatus::offline, "offline", true, Key::offline, "ipp.no_physical_evidence_offline"},
        {{"offline-report"}, {"idle"}, true, QueueStatus::idle, std::nullopt, false, std::nullopt, "ipp.idle"},
        {{"offline-report"}, {"processing"}, true, QueueStatus::offline, "offline", true, Key::offline, "ipp.connection_issue"},
        {{"connecting-to-device"}, {"idle"}, true, QueueStatus::searching, "connecting-to-device", true, Key::connectingToDevice,
         "ipp.connecting"},
        {{"offline"}, {"3"}, true, QueueStatus::offline, "offline", true, Key::offline, "ipp.connection_issue"},
        {{"paused"}, {"processing"}, true, QueueStatus::paused, "paused", true, Key::paused, "ipp.paused"},
        {{"none"}, {"4"}, true, QueueStatus::printing, "busy", false, std::nullopt, "ipp.processing"},
        {{}, {"5"}, true, QueueStatus::paused, "paused", true, Key::stopped, "ipp.stopped"},
        {{}, {}, true, QueueStatus::idle, std::nullopt, false, std::nullopt, "ipp.default_idle"},
    };
    // The rule ID labels each failure so a broken row can be found in the table.
    for (const Case& c : cases) {
        const auto inspection = QueueInspectionPolicy::inspectIPP(c.reasons, c.states, c.physical);
        const std::string label = c.ruleID;
        EXPECT_EQ(inspection.status, c.status) << label;
        EXPECT_EQ(inspection.reasonCode, c.reasonCode) << label;
        EXPECT_EQ(inspection.recoverable, c.recoverable) << label;
        // Every row expects auto-resume to match recoverability.
        EXPECT_EQ(inspection.canAutoResume, c.recoverable) << label;
        EXPECT_EQ(inspection.messageKey, c.key) << label;
        // Only the message key is set; text is left to the caller.
        EXPECT_FALSE(inspection.message.has_value()) << label;
        ASSERT_TRUE(inspection.ruleEvidence.has_value()) << label;
        EXPECT_EQ(inspection.ruleEvidence->ruleID, c.ruleID);
    }
}

TEST(QueueInspectionPolicyTest, EvidenceFieldsAreNormalisedAndCut) {
    const std::string longReason(300, 'x');
    const auto inspection =
        QueueInspectionPolicy::inspectIPP({"Cover_Open", longReason}, {"Processing", std::string(100, 's')}, false);
    ASSERT_TRUE(inspection.ruleEvidence.has_value());
    const auto& fields = inspection.ruleEvidence->fields;
    // Reasons are lowercased, underscores become hyphens, and they are joined with spaces and cut
    // to 160 characters: 11 for "cover-open " plus 149.
    EXPECT_EQ(fields.at("reason_summary"), "cover-open " + std::string(149, 'x'));
    // States are joined with commas and cut to 80: 11 for "processing," plus 69.
    EXPECT_EQ(fields.at("states"), "processing," + std::string(69, 's'));
    EXPECT_EQ(fields.at("has_physical_evidence"), "false");
    EXPECT_EQ(fields.size(), 3u);

    // Cutting counts user-perceived characters, never splitting one.
    const std::string accented = "e\xCC\x81";
    std::string reasons;
    for (int i = 0; i < 200; ++i) reasons += accented;
    const auto cut = QueueInspectionPolicy::inspectIPP({reasons}, {}, true).ruleEvidence->fields.at("reason_summary");
    EXPECT_EQ(cut.size(), 160 * accented.size());
}

TEST(QueueInspectionMessageKeyTest, RawValuesRoundTripExactly) {
    for (const auto key : queueInspectionMessageKeyRawValues.allCases())
        EXPECT_EQ(queueInspectionMessageKeyFromRawValue(rawValue(key)), key);
    // Some keys keep a name of their own as raw value, not one built from the enum's spelling.
    EXPECT_EQ(rawValue(Key::legacyOffline), "legacyOffline");
    // Lookup needs the exact spelling; the capitalised form is rejected.
    EXPECT_FALSE(queueInspectionMessageKeyFromRawValue("MediaEmpty").has_value());
}

} // namespace
} // namespace zephrin
