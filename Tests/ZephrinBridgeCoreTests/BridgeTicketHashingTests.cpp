/*
 * Pins two hashing paths against golden values: the ticket hash, which orders key/value fields and
 * hashes them as "key=value" lines with SHA-256, and the capability fingerprint, which digests a
 * printer capability snapshot. Plain FNV-1a and SHA-256 byte fingerprints are checked alongside,
 * and one SHA-256 case reuses a ticket hash, which ties the line format to the raw hasher. The
 * fingerprint tests build one small fixed snapshot, then show which edits leave the digest alone
 * (list order, evidence, absent versus empty names) and which must change it.
 */
#include "ZephrinBridgeCore/PrintQualityControl/BridgeQualityCapabilityFingerprint.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/BridgeTicketHashing.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrinterCapabilitySnapshotFactory.hpp"
#include "PrintQualityFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zephrin {
namespace {
using Fields = std::vector<BridgeTicketHashField>;

// Expected hashes were computed with Python's hashlib over the exact bytes of the joined lines.
TEST(BridgeTicketHashingTest, TicketHashesSortedKeyValueLines) {
    // Each case pairs an input with its expected hash, and the name is streamed into a failing
    // expectation to show which case broke.
    struct Case {
        const char* name;
        BridgeTicketHashInput input;
        const char* expected;
    };
    // "from a map" and "from fields in reverse" share one hash, so a map and an unsorted field
    // list reach the same key order before hashing.
    const std::vector<Case> cases{
        {"no fields", BridgeTicketHashInput(Fields{}), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"from a map", BridgeTicketHashInput(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}),
         "sha256:55c420c0f44ea4c6c84414bc15c0a2923ce2b03ae1e907fbcf20d131d735faff"},
        {"from fields in reverse", BridgeTicketHashInput(Fields{{"b", "2"}, {"a", "1"}}),
         "sha256:55c420c0f44ea4c6c84414bc15c0a2923ce2b03ae1e907fbcf20d131d735faff"},
        {"equal keys keep their order", BridgeTicketHashInput(Fields{{"k", "1"}, {"k", "2"}}),
         "sha256:0b14fd74723155ec13a8316c0dc8bc8790331bd2a0735e05ca1689ef3d5f9e3c"},
        {"equal keys swapped", BridgeTicketHashInput(Fields{{"k", "2"}, {"k", "1"}}),
         "sha256:37c2be52cadc3aaac2f5cc05ddf5cab5b6796a44d074fb3549fa811ce0b47787"},
        {"nothing escaped", BridgeTicketHashInput(Fields{{"a=b", "c\nd"}}),
         "sha256:34f509121506a1a4677926df8ba4e8e545557e3e23fe50c1886e3735193a6a8c"},
        {"scalar order", BridgeTicketHashInput(Fields{{"\xC3\xA9", "1"}, {"z", "2"}, {"Z", "3"}}),
         "sha256:34dcd2124367e36b606a2f409e6dcb870d4c73d3abebfd14e3fbe61323491766"},
    };
    // The "nothing escaped" case pins the hash for a key holding '=' and a value holding a
    // newline, so any escaping added to the line format would change it.
    for (const Case& c : cases) EXPECT_EQ(BridgeTicketHashing::ticketHash(c.input), c.expected) << c.name;
    // fields() exposes the sorted order: {k=2, a=0, k=1} becomes {a=0, k=2, k=1}. The sort
    // compares keys only and is stable, so the two "k" entries keep their relative order, which is
    // why the two equal-key cases above hash differently.
    EXPECT_EQ(BridgeTicketHashInput(Fields{{"k", "2"}, {"a", "0"}, {"k", "1"}}).fields(), (Fields{{"a", "0"}, {"k", "2"}, {"k", "1"}}));
}

TEST(BridgeTicketHashingTest, ByteFingerprints) {
    // FNV-1a results are 16 lowercase hex digits with no prefix, unlike the SHA-256 form, which
    // carries "sha256:".
    EXPECT_EQ(BridgeTicketHashing::fnv1aFingerprint(""), "cbf29ce484222325");
    EXPECT_EQ(BridgeTicketHashing::fnv1aFingerprint("abc"), "e71fa2190541574b");
    EXPECT_EQ(BridgeTicketHashing::fnv1aFingerprint("Office|3F2504E0-4F89-41D3-9A0C-0305E82C3301"), "0c940575a845fc4f");
    // Hashing the literal text "a=1\nb=2" gives the same value as the {a=1, b=2} ticket above.
    // This shows that ticket lines are joined by a single newline with none after the last line.
    EXPECT_EQ(BridgeTicketHashing::sha256Fingerprint(std::string("a=1\nb=2")),
              "sha256:55c420c0f44ea4c6c84414bc15c0a2923ce2b03ae1e907fbcf20d131d735faff");
}

// Builds a minimal snapshot with one option and one control, with every field set so the golden
// digest covers them. Tests copy it and change one thing at a time.
PrinterCapabilitySnapshot deskSnapshot() {
    PrinterCapabilitySnapshot snapshot;
    snapshot.queueName = "Desk";
    UnifiedPrintCapability& capability = snapshot.capability;
    capability.source = "cups-ppd-options";
    PrintQualityOptionDefinition pageSize = testing::makeOption("PageSize", {{"A4", "A4"}, {"4x6", "4 x 6"}}, "A4");
    pageSize.displayName = "Paper Size";
    pageSize.displayLocale = "en";
    // Dropping the "4x6" locale leaves one value with a display locale and one without.
    pageSize.valueDisplayLocales.erase("4x6");
    capability.optionsByName = {{"PageSize", pageSize}};
    capability.detectedOptionNames = {"PageSize"};
    capability.matchedDictionaryIDs = {"generic-cups"};
    // The first choice has no locale and the second has "en". The edits below flip the first
    // choice's recommendation and the control's adjustable flag, so both start from these literal
    // values.
    snapshot.controlsSchema.controls = {{"paperSize", "Paper size", "a4",
                                         {{"a4", "A4", std::nullopt, false}, {"fourBySix", "4 x 6", "en", true}},
                                         true, "page-size-supported-by-current-queue"}};
    // Carries the same schema in both places, as factory snapshots do.
    capability.controlsSchema = snapshot.controlsSchema;
    // Evidence is filled in but, as the next test shows, does not enter the digest.
    snapshot.evidence = {{"queue", "Desk"}};
    return snapshot;
}

TEST(BridgeQualityCapabilityFingerprintTest, GoldenFingerprintOfASmallSnapshot) {
    // Any change to which snapshot fields are serialized, or how, changes this golden digest.
    EXPECT_EQ(BridgeQualityCapabilityFingerprint::make(deskSnapshot()),
              "sha256:0ac47d8625851db872020ecca964365794c1287b41199c7a8ee4116491be62ba");
}

TEST(BridgeQualityCapabilityFingerprintTest, ReorderedListsAndEvidenceKeepTheFingerprint) {
    const PrinterCapabilitySnapshot reference =
        PrinterCapabilitySnapshotFactory::makeSnapshot("EPSON_XP", testing::epsonEPIJOptions(), "cups-ppd-options");
    const std::string fingerprint = BridgeQualityCapabilityFingerprint::make(reference);

    PrinterCapabilitySnapshot reordered = reference;
    // Reversing the option names, the controls and each control's choices leaves the digest
    // unchanged, so the fingerprint imposes its own order on these collections instead of using
    // input order.
    std::reverse(reordered.capability.detectedOptionNames.begin(), reordered.capability.detectedOptionNames.end());
    std::reverse(reordered.controlsSchema.controls.begin(), reordered.controlsSchema.controls.end());
    for (auto& control : reordered.controlsSchema.controls) std::reverse(control.choices.begin(), control.choices.end());
    // Changing an evidence entry and adding a new one are both ignored.
    reordered.evidence["queue"] = "elsewhere";
    reordered.evidence["extra"] = "1";
    reordered.capability.controlsSchema.controls.clear();  // only the snapshot's own schema counts
    EXPECT_EQ(BridgeQualityCapabilityFingerprint::make(reordered), fingerprint);

    PrinterCapabilitySnapshot absentName = deskSnapshot();
    PrinterCapabilitySnapshot emptyName = deskSnapshot();
    // A reset display name and an empty one serialize the same way.
    absentName.capability.optionsByName["PageSize"].displayName.reset();
    emptyName.capability.optionsByName["PageSize"].displayName = "";
    EXPECT_EQ(BridgeQualityCapabilityFingerprint::make(absentName), BridgeQualityCapabilityFingerprint::make(emptyName));
}

TEST(BridgeQualityCapabilityFingerprintTest, ContentChangesChangeTheFingerprint) {
    const std::string reference = BridgeQualityCapabilityFingerprint::make(deskSnapshot());
    // Each entry names one edit that must move the digest. A plain function pointer is enough
    // because none of the lambdas capture anything.
    const std::vector<std::pair<const char*, void (*)(PrinterCapabilitySnapshot&)>> changes{
        {"value order", [](PrinterCapabilitySnapshot& s) {
             auto& values = s.capability.optionsByName["PageSize"].values;
             std::reverse(values.begin(), values.end());
         }},
        {"queue", [](PrinterCapabilitySnapshot& s) { s.queueName = "Desk2"; }},
        {"driver default", [](PrinterCapabilitySnapshot& s) { s.capability.optionsByName["PageSize"].defaultValue = "4x6"; }},
        {"value label", [](PrinterCapabilitySnapshot& s) { s.capability.optionsByName["PageSize"].valueDisplayNames["4x6"] = "4x6 in"; }},
        {"choice recommendation", [](PrinterCapabilitySnapshot& s) { s.controlsSchema.controls[0].choices[0].isRecommended = true; }},
        {"control adjustable", [](PrinterCapabilitySnapshot& s) { s.controlsSchema.controls[0].isUserAdjustable = false; }},
        {"private family", [](PrinterCapabilitySnapshot& s) { s.capability.privateFamilies = {"epson-epij"}; }},
    };
    for (const auto& [name, change] : changes) {
        // Each edit starts from a fresh copy, so the changes never accumulate.
        PrinterCapabilitySnapshot snapshot = deskSnapshot();
        change(snapshot);
        EXPECT_NE(BridgeQualityCapabilityFingerprint::make(snapshot), reference) << name;
    }
}

TEST(BridgeQualityCapabilityFingerprintTest, DuplicateControlIDsKeepTheLastWritten) {
    PrinterCapabilitySnapshot twice = deskSnapshot();
    // The copy differs only in its label, so it keeps the id "paperSize".
    PrintQualityControl second = twice.controlsSchema.controls[0];
    second.label = "Size";
    twice.controlsSchema.controls.push_back(second);
    PrinterCapabilitySnapshot onlySecond = deskSnapshot();
    onlySecond.controlsSchema.controls = {second};
    // With two controls under one id, only the one pushed last reaches the digest, matching a
    // snapshot that holds just that control.
    EXPECT_EQ(BridgeQualityCapabilityFingerprint::make(twice), BridgeQualityCapabilityFingerprint::make(onlySecond));
}

} // namespace
} // namespace zephrin
