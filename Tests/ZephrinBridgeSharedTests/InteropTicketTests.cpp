/*
 * Checks the print-submission contract's value types against fixed rules and vectors: the
 * identity's identifiers, the execution ticket and its controlled extensions. Each table test
 * starts from a sound sample, applies one change through a lambda and compares the ContractError
 * the call throws with the expected one, where std::nullopt means no throw. Reading JSON fails
 * with JSONDecodingError, while validate and ControlledExtension::create fail with ContractError,
 * and the tests keep the two apart. The digest tests pin the semantic JSON byte for byte and
 * compare its hex digest with fixed vectors, so any change to key order, escaping or defaults
 * shows up.
 */
#include "InteropTestSupport.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ControlledExtension.hpp"
#include "ZephrinBridgeShared/Interop/ExecutionTicket.hpp"
#include "ZephrinBridgeShared/Interop/UnitIdentity.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zephrin::AppHelperPrintSubmissionContract {
namespace {
using testing::bytesOf;
using testing::contractErrorOf;
using testing::sampleIdentity;
using testing::sampleTicket;

// The digests below were computed apart from this code, with Python's hashlib over the exact bytes.
constexpr const char* sampleTicketJSON =
    R"({"colorIntent":"color","controlledExtensions":[],"copies":2,"orientation":"portrait",)"
    R"("paperSize":"iso_a4_210x297mm","paperType":"photo","printQuality":"high","queueReference":"Office\/Photo",)"
    R"("usesBorderlessMedia":true})";
constexpr const char* sampleTicketDigest = "9dd2d462145b9cf67a3358dee1d2afed009dc2e21c876158d541bd8b48fd4bee";

// Base64 "+/+/eyJDb2xvck1vZGVsIjoiR3JheSJ9": its slashes reach the digest's JSON as "\/".
Bytes overridesPayload() {
    // Three raw bytes at or above 0x80 come first, so the payload is not plain ASCII text; the
    // JSON object's characters are then appended one by one.
    Bytes payload{0xFB, 0xFF, 0xBF};
    for (const char c : std::string(R"({"ColorModel":"Gray"})")) payload.push_back(static_cast<std::uint8_t>(c));
    return payload;
}
// The value create must compute over overridesPayload; InteropExtensionTest.ValidationRules
// compares it with the digest stored by create.
constexpr const char* overridesPayloadDigest = "6f424d1a82991911fcf2f79105af1c43d9f1a9afb39e31ee7559d4fca95fd997";

// create is given no digest, so it fills payloadDigest itself, and it validates before returning;
// this extension uses schema version 1 and required set to false.
ControlledExtension overridesExtension() {
    return ControlledExtension::create(std::string(ControlledExtensionIdentifier::cupsOptionOverridesNamespace), 1,
                                       std::string(ControlledExtensionIdentifier::cupsOptionOverridesCapabilityID), false,
                                       overridesPayload());
}

// The five identifiers are checked in declaration order, and the first bad one names the error;
// each accepts 1 to 128 characters, and non-ASCII text such as the two-character "照片" passes.
TEST(InteropIdentityTest, ValidatesEachIdentifierInOrder) {
    const std::string longest(128, 'i');
    EXPECT_EQ(contractErrorOf([&] { UnitIdentity{longest, longest, longest, longest, longest}.validate(); }), std::nullopt);
    EXPECT_EQ(contractErrorOf([] { UnitIdentity{"照片", "s", "a", "e", "k"}.validate(); }), std::nullopt);

    struct Case {
        std::function<void(UnitIdentity&)> change;
        const char* field;
    };
    // Each case breaks the sample in one way; the last clears both operation ID and idempotency
    // key and still expects operation_id, so validation stops at the first failing field.
    const Case cases[] = {
        {[](UnitIdentity& id) { id.operationID.clear(); }, "operation_id"},
        {[](UnitIdentity& id) { id.submissionID = std::string(129, 's'); }, "submission_id"},
        {[](UnitIdentity& id) { id.attemptID = std::string(129, 'a'); }, "attempt_id"},
        {[](UnitIdentity& id) { id.executionUnitID.clear(); }, "execution_unit_id"},
        {[](UnitIdentity& id) { id.idempotencyKey.clear(); }, "idempotency_key"},
        {[](UnitIdentity& id) { id.operationID.clear(); id.idempotencyKey.clear(); }, "operation_id"},
    };
    for (const Case& c : cases) {
        UnitIdentity identity = sampleIdentity();
        c.change(identity);
        // The expected error carries the field's snake_case name, which differs from the C++
        // member name, so a new field needs both names kept in step.
        EXPECT_EQ(contractErrorOf([&] { identity.validate(); }), ContractError::invalidIdentifier(c.field)) << c.field;
    }
    // Length counts user-perceived characters: 128 flags of two scalars each are 128 characters.
    std::string flags;
    // Each pair is 8 UTF-8 bytes, so the string is 1024 bytes and 256 scalars; only a count of
    // characters keeps it within the 128 limit.
    for (int i = 0; i < 128; ++i) flags += "\U0001F1E8\U0001F1F3";
    EXPECT_EQ(contractErrorOf([&] { UnitIdentity{flags, "s", "a", "e", "k"}.validate(); }), std::nullopt);
    // One more character makes 129, and the error names operation_id because that field is checked
    // first.
    EXPECT_EQ(contractErrorOf([&] { UnitIdentity{flags + "x", "s", "a", "e", "k"}.validate(); }),
              ContractError::invalidIdentifier("operation_id"));
}

// Ticket validation reports any broken rule as invalidPayload without naming a field. The cases
// bound copies to 1 through 99 and lengths at 128 characters, reject an empty paper type, quality,
// orientation or colour intent, accept colour intent only as lower-case color or monochrome, and
// leave usesBorderlessMedia free.
TEST(InteropTicketTest, ValidationRules) {
    struct Case {
        const char* what;
        std::function<void(ExecutionTicket&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"sample", [](ExecutionTicket&) {}, true},
        {"monochrome", [](ExecutionTicket& t) { t.colorIntent = "monochrome"; }, true},
        {"Color", [](ExecutionTicket& t) { t.colorIntent = "Color"; }, false},
        {"empty color intent", [](ExecutionTicket& t) { t.colorIntent.clear(); }, false},
        {"1 copy", [](ExecutionTicket& t) { t.copies = 1; }, true},
        {"99 copies", [](ExecutionTicket& t) { t.copies = 99; }, true},
        {"0 copies", [](ExecutionTicket& t) { t.copies = 0; }, false},
        {"100 copies", [](ExecutionTicket& t) { t.copies = 100; }, false},
        {"-1 copies", [](ExecutionTicket& t) { t.copies = -1; }, false},
        {"128-character queue", [](ExecutionTicket& t) { t.queueReference = std::string(128, 'q'); }, true},
        {"129-character paper size", [](ExecutionTicket& t) { t.paperSize = std::string(129, 'p'); }, false},
        {"empty paper type", [](ExecutionTicket& t) { t.paperType.clear(); }, false},
        {"empty quality", [](ExecutionTicket& t) { t.printQuality.clear(); }, false},
        {"empty orientation", [](ExecutionTicket& t) { t.orientation.clear(); }, false},
        {"borderless is free", [](ExecutionTicket& t) { t.usesBorderlessMedia = false; }, true},
        {"one extension", [](ExecutionTicket& t) { t.controlledExtensions = {overridesExtension()}; }, true},
        {"capability IDs differing in case",
         [](ExecutionTicket& t) {
             // Same namespace, capability ID differing only in letter case: the ticket accepts
             // both, so the duplicate check tells the two IDs apart even though each is a valid
             // UUID form.
             ControlledExtension lower = overridesExtension();
             lower.capabilityID = "e9500000-0000-4000-8000-000000000001";
             t.controlledExtensions = {overridesExtension(), lower};
         },
         true},
        {"same key, other payload",
         [](ExecutionTicket& t) {
             // The repeated namespace and capability ID make this ticket invalid; the digest is
             // replaced along with the payload so the extension itself stays sound, otherwise the
             // case would fail on the digest check instead.
             ControlledExtension other = overridesExtension();
             other.payload = bytesOf("x");
             other.payloadDigest = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";
             t.controlledExtensions = {overridesExtension(), other};
         },
         false},
        {"invalid extension",
         [](ExecutionTicket& t) {
             // An invalid extension surfaces from the ticket as the same invalidPayload, not as an
             // error of its own.
             ControlledExtension broken = overridesExtension();
             broken.schemaVersion = 0;
             t.controlledExtensions = {broken};
         },
         false},
    };
    for (const Case& c : cases) {
        ExecutionTicket ticket = sampleTicket();
        c.change(ticket);
        EXPECT_EQ(contractErrorOf([&] { ticket.validate(); }),
                  c.valid ? std::nullopt : std::optional(ContractError::invalidPayload()))
            << c.what;
    }
}

// Extension rules: schema version 1 to 65535, capability ID as a hyphenated UUID in either case, a
// namespace that is non-empty and does not start with a hyphen, a lower-case hex digest matching
// the payload, and a non-empty payload.
TEST(InteropExtensionTest, ValidationRules) {
    const ControlledExtension sound = overridesExtension();
    EXPECT_EQ(sound.payloadDigest, overridesPayloadDigest);

    struct Case {
        const char* what;
        std::function<void(ControlledExtension&)> change;
        bool valid;
    };
    // In "digest of other bytes" the appended byte leaves the stored digest stale, so validate
    // must check the digest against the payload rather than trust the field.
    const Case cases[] = {
        {"sound", [](ControlledExtension&) {}, true},
        {"schema 65535", [](ControlledExtension& e) { e.schemaVersion = 65535; }, true},
        {"schema 0", [](ControlledExtension& e) { e.schemaVersion = 0; }, false},
        {"lower-case UUID", [](ControlledExtension& e) { e.capabilityID = "e9500000-0000-4000-8000-000000000001"; }, true},
        {"UUID without hyphens", [](ControlledExtension& e) { e.capabilityID = "E9500000000040008000000000000001"; }, false},
        {"UUID in braces", [](ControlledExtension& e) { e.capabilityID = "{E9500000-0000-4000-8000-000000000001}"; }, false},
        {"namespace with hyphen first", [](ControlledExtension& e) { e.namespace_ = "-com.example"; }, false},
        {"empty namespace", [](ControlledExtension& e) { e.namespace_.clear(); }, false},
        {"upper-case digest",
         [](ControlledExtension& e) { e.payloadDigest = "6F424D1A82991911FCF2F79105AF1C43D9F1A9AFB39E31EE7559D4FCA95FD997"; },
         false},
        {"digest of other bytes", [](ControlledExtension& e) { e.payload.push_back(0); }, false},
        {"empty payload", [](ControlledExtension& e) { e.payload.clear(); }, false},
    };
    for (const Case& c : cases) {
        ControlledExtension extension = sound;
        c.change(extension);
        EXPECT_EQ(contractErrorOf([&] { extension.validate(); }),
                  c.valid ? std::nullopt : std::optional(ContractError::invalidPayload()))
            << c.what;
    }

    const std::string ns(ControlledExtensionIdentifier::cupsOptionOverridesNamespace);
    const std::string id(ControlledExtensionIdentifier::cupsOptionOverridesCapabilityID);
    // create bounds the payload at 65536 bytes: 65536 passes, while 65537 and an empty payload
    // throw.
    EXPECT_NO_THROW(ControlledExtension::create(ns, 1, id, true, Bytes(65536, 0x41)));
    EXPECT_THROW(ControlledExtension::create(ns, 1, id, true, Bytes(65537, 0x41)), ContractError);
    EXPECT_THROW(ControlledExtension::create(ns, 1, id, true, Bytes{}), ContractError);
    // Because create validates, a bad namespace fails there with the same invalidPayload that
    // validate gives.
    EXPECT_EQ(contractErrorOf([&] { ControlledExtension::create("-bad", 1, id, true, bytesOf("x")); }),
              ContractError::invalidPayload());
    EXPECT_TRUE(isValidCapabilityName(ns));
}

// fromJSON decodes base64 strictly but does not check payloadDigest against the payload; a
// mismatch is left for validate.
TEST(InteropExtensionTest, ReadsBase64AndKeepsTheStatedDigest) {
    const ControlledExtension extension = overridesExtension();
    EXPECT_EQ(extension.toJSON()["payload"], "+/+/eyJDb2xvck1vZGVsIjoiR3JheSJ9");
    EXPECT_EQ(ControlledExtension::fromJSON(nlohmann::json::parse(extension.toJSON().dump())), extension);

    nlohmann::json wrongDigest = nlohmann::json::parse(extension.toJSON().dump());
    wrongDigest["payloadDigest"] = "not a digest";
    EXPECT_EQ(ControlledExtension::fromJSON(wrongDigest).payloadDigest, "not a digest");

    // A trailing newline, a 31-character value missing its padding, and the URL-safe alphabet's
    // '-' and '_' each fail as JSONDecodingError.
    for (const char* payload : {"+/+/eyJDb2xvck1vZGVsIjoiR3JheSJ9\n", "+/+/eyJDb2xvck1vZGVsIjoiR3JheSJ", "-_-_"}) {
        nlohmann::json broken = wrongDigest;
        broken["payload"] = payload;
        EXPECT_THROW(ControlledExtension::fromJSON(broken), JSONDecodingError) << payload;
    }
    // 65536, one past the largest valid version, fails while reading as a JSONDecodingError,
    // unlike schema 0, which validate rejects with ContractError.
    nlohmann::json wideSchema = wrongDigest;
    wideSchema["schemaVersion"] = 65536;
    EXPECT_THROW(ControlledExtension::fromJSON(wideSchema), JSONDecodingError);
}

// Semantic JSON is compact, its keys are sorted alphabetically, forward slashes are written as \/,
// and colorIntent and an empty controlledExtensions array appear even when they hold defaults.
TEST(InteropTicketTest, SemanticDigestMatchesIndependentlyComputedVectors) {
    const ExecutionTicket ticket = sampleTicket();
    EXPECT_EQ(ticket.semanticJSON(), sampleTicketJSON);
    EXPECT_EQ(ticket.semanticDigest(), sampleTicketDigest);

    ExecutionTicket withExtension = sampleTicket();
    withExtension.colorIntent = "monochrome";
    withExtension.controlledExtensions = {overridesExtension()};
    // The extension's base64 payload is escaped the same way, so its slashes appear as \/ inside
    // the semantic JSON.
    EXPECT_NE(withExtension.semanticJSON().find(R"("payload":"+\/+\/eyJDb2xvck1vZGVsIjoiR3JheSJ9")"), std::string::npos);
    EXPECT_EQ(withExtension.semanticDigest(), "65c32e78f22f069e0d2c4e59ae74528d9cb531973359a7a527020e5fe16bf790");

    ExecutionTicket escaped = sampleTicket();
    escaped.queueReference = "照片 \"A\"\\\b\t\n\f\r\x01\x1f\x7f";
    // The second, ordinary literal supplies the raw 0x7f byte and the closing quote.
    EXPECT_NE(escaped.semanticJSON().find(R"("queueReference":"照片 \"A\"\\\b\t\n\f\r\u0001\u001f)" "\x7f\""),
              std::string::npos);
    EXPECT_EQ(escaped.semanticDigest(), "3219243cb6e42e0fd99668b0dd37c61f2024e635f45fde09a9b353e03506babd");
}

// Reading fills colorIntent with color and controlledExtensions with an empty list when they are
// missing or null, and the result hashes like the full sample, so a ticket sent with or without
// those keys gets the same digest.
TEST(InteropTicketTest, ReadingFillsDefaultsThatTheDigestCovers) {
    const nlohmann::json bare = nlohmann::json::parse(R"({"queueReference":"Office/Photo","paperSize":"iso_a4_210x297mm",
        "paperType":"photo","printQuality":"high","copies":2,"orientation":"portrait","usesBorderlessMedia":true})");
    const ExecutionTicket ticket = ExecutionTicket::fromJSON(bare);
    EXPECT_EQ(ticket.colorIntent, "color");
    EXPECT_TRUE(ticket.controlledExtensions.empty());
    EXPECT_EQ(ticket.semanticDigest(), sampleTicketDigest);

    nlohmann::json nulls = bare;
    nulls["colorIntent"] = nullptr;
    nulls["controlledExtensions"] = nullptr;
    EXPECT_EQ(ExecutionTicket::fromJSON(nulls), ticket);

    // toJSON writes the defaults out explicitly rather than omitting them.
    const nlohmann::ordered_json written = ticket.toJSON();
    EXPECT_EQ(written["colorIntent"], "color");
    EXPECT_EQ(written["controlledExtensions"], nlohmann::ordered_json::array());

    // These keys have no default, so dropping any one fails the read.
    for (const char* key : {"queueReference", "copies", "usesBorderlessMedia", "orientation"}) {
        nlohmann::json missing = bare;
        missing.erase(key);
        EXPECT_THROW(ExecutionTicket::fromJSON(missing), JSONDecodingError) << key;
    }
    nlohmann::json wideCopies = bare;
    // 2^63 is one past the largest int64, so copies must fail while reading rather than wrap to a
    // negative count.
    wideCopies["copies"] = 9223372036854775808ULL;
    EXPECT_THROW(ExecutionTicket::fromJSON(wideCopies), JSONDecodingError);
}

// The base holds two extensions that differ only in schema version, so swapping them changes what
// sits at each position; the digest follows list order rather than sorting it, and operator== sees
// each change too.
TEST(InteropTicketTest, EveryFieldAndTheExtensionOrderChangeTheDigest) {
    ExecutionTicket base = sampleTicket();
    ControlledExtension second = overridesExtension();
    second.schemaVersion = 2;
    base.controlledExtensions = {overridesExtension(), second};
    const std::vector<std::function<void(ExecutionTicket&)>> changes{
        [](ExecutionTicket& t) { t.queueReference += "x"; },
        [](ExecutionTicket& t) { t.paperSize += "x"; },
        [](ExecutionTicket& t) { t.paperType += "x"; },
        [](ExecutionTicket& t) { t.printQuality += "x"; },
        [](ExecutionTicket& t) { t.colorIntent = "monochrome"; },
        [](ExecutionTicket& t) { t.copies = 3; },
        [](ExecutionTicket& t) { t.orientation += "x"; },
        [](ExecutionTicket& t) { t.usesBorderlessMedia = false; },
        [](ExecutionTicket& t) { std::swap(t.controlledExtensions[0], t.controlledExtensions[1]); },
        [](ExecutionTicket& t) { t.controlledExtensions[0].required = true; },
        [](ExecutionTicket& t) { t.controlledExtensions.pop_back(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ExecutionTicket changed = base;
        changes[i](changed);
        EXPECT_NE(changed.semanticDigest(), base.semanticDigest()) << "change " << i;
        EXPECT_NE(changed, base) << "change " << i;
    }
}

} // namespace
} // namespace zephrin::AppHelperPrintSubmissionContract
