/*
 * Checks decodeGoldenFixture, which reads the shared golden fixture document and then checks it as
 * a whole. The fixture file is parsed once and cached. Each case works on a fresh copy: it applies
 * one JSON change, serialises the copy again, and classifies the result as passing, failing to
 * decode, or a specific ContractError. The case table pins which fault wins when several are
 * present. A decoding failure beats a bad schema version, which beats broken hellos, and an
 * invalid hello beats a mismatched response identity.
 */
#include "InteropTestSupport.hpp"

#include "ZephrinBridgeShared/Interop/GoldenFixture.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <variant>

namespace zephrin::AppHelperPrintSubmissionContract {
namespace {
using testing::contractErrorOf;

// The file is read from the source tree on first use and kept in a function-local static. Tests
// copy it before editing, so the cached document is never changed.
const nlohmann::json& fixtureDocument() {
    static const nlohmann::json document =
        nlohmann::json::parse(zephrin::testing::readFile(ZEPHRIN_TEST_SOURCE_DIR "/Fixtures/interop-print-task-golden.json"));
    return document;
}

// Only the operation ID varies and the other four fields stay fixed, so cases can give exchanges
// distinct identities that still validate.
nlohmann::json identityJSON(const std::string& operationID) {
    return UnitIdentity{operationID, "sub", "attempt", "unit", "idem"}.toJSON();
}

// What reading a document gives: success, a decoding failure, or a contract error.
struct Passes {};
struct FailsToDecode {};
using Outcome = std::variant<Passes, FailsToDecode, ContractError>;

// Only JSONDecodingError and ContractError are turned into outcomes; any other exception escapes
// and fails the test.
Outcome outcomeOf(const std::string& text) {
    try {
        decodeGoldenFixture(text);
        return Passes{};
    } catch (const JSONDecodingError&) {
        return FailsToDecode{};
    } catch (const ContractError& error) {
        return error;
    }
}

// A ContractError is described by its what() text, so two outcomes match when their descriptions
// are equal.
std::string describe(const Outcome& outcome) {
    if (std::holds_alternative<Passes>(outcome)) return "passes";
    if (std::holds_alternative<FailsToDecode>(outcome)) return "fails to decode";
    return std::get<ContractError>(outcome).what();
}

// Pins values that keep the fixture covering edges: the largest 64-bit revision, one controlled
// extension, and hellos that negotiate version 1.0.
TEST(InteropGoldenFixtureTest, OurFixtureExercisesEveryMessageAndPasses) {
    const GoldenFixture fixture = decodeGoldenFixture(fixtureDocument().dump());
    EXPECT_EQ(fixture.validateUnit.request.capabilityRevision, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(fixture.validateUnit.request.ticket.controlledExtensions.size(), 1u);
    EXPECT_EQ(fixture.submitUnit.response.disposition, SubmissionDisposition::accepted);
    EXPECT_EQ(fixture.statusUnit.response.phase, ExecutionPhase::printing);
    EXPECT_EQ(fixture.statusUnit.response.progressPermille, 500);
    EXPECT_EQ(fixture.cancelUnit.response.disposition, CancellationDisposition::requested);
    EXPECT_EQ(fixture.example.jobID, "helper-4c1d9e0b7a2f6d35");
    EXPECT_EQ(fixture.transportKeys.jobIDQuery, "jobID");
    EXPECT_EQ(negotiate(fixture.clientHello, fixture.helperHello).version, (ProtocolVersion{1, 0}));

    // Decoding the re-encoded text must give an equal fixture and the same bytes, so encode output
    // is deterministic.
    const std::string encoded = fixture.encode();
    const GoldenFixture again = decodeGoldenFixture(encoded);
    EXPECT_EQ(again, fixture);
    EXPECT_EQ(again.encode(), encoded);
}

TEST(InteropGoldenFixtureTest, OneChangeCopies) {
    using Change = std::function<void(nlohmann::json&)>;
    struct Case {
        const char* what;
        Change change;
        Outcome expected;
    };
    const Case cases[] = {
        {"fixture schema 2", [](auto& d) { d["schema_version"] = 2; }, ContractError::unsupportedSchema(2)},
        {"fixture schema 2 with broken hellos",
         [](auto& d) {
             // The broken hellos are ignored: the schema check runs before the hellos are looked
             // at.
             d["schema_version"] = 2;
             d["client_hello"]["componentVersion"] = "";
             d["helper_hello"]["limits"]["maximumUnitBytes"] = 0;
         },
         ContractError::unsupportedSchema(2)},
        {"fixture schema 2 with an undecodable cancel response",
         [](auto& d) {
             d["schema_version"] = 2;
             // "cancelled" is not a valid disposition spelling, so the document fails to decode
             // even though its schema is also wrong. Decoding therefore runs before the schema
             // check.
             d["cancel_unit"]["response"]["disposition"] = "cancelled";
         },
         FailsToDecode{}},
        {"example without job_id", [](auto& d) { d["example"].erase("job_id"); }, FailsToDecode{}},
        {"null transport key", [](auto& d) { d["transport_keys"]["operation_id"] = nullptr; }, FailsToDecode{}},
        {"exchange without response", [](auto& d) { d["status_unit"].erase("response"); }, FailsToDecode{}},
        {"camelCase fixture key", [](auto& d) { d["schemaVersion"] = d["schema_version"]; d.erase("schema_version"); },
         FailsToDecode{}},
        {"client requires what the helper lacks",
         [](auto& d) {
             // Adding the name to both client lists keeps the client hello valid, so the failure
             // comes from negotiation with a helper that lacks it.
             d["client_hello"]["supportedCapabilities"].push_back("print-task.preview");
             d["client_hello"]["requiredCapabilities"].push_back("print-task.preview");
         },
         ContractError::missingRequiredCapability("print-task.preview")},
        {"helper speaks another major", [](auto& d) { d["helper_hello"]["protocolRange"]["major"] = 2; },
         ContractError::unsupportedProtocol()},
        {"both hellos invalid: the client's error",
         [](auto& d) {
             // Both hellos are broken, and the client's invalid identifier is reported rather than
             // the helper's zero limit.
             d["client_hello"]["componentVersion"] = "";
             d["helper_hello"]["limits"]["maximumUnitBytes"] = 0;
         },
         ContractError::invalidIdentifier("hello")},
        {"invalid hello before a response identity",
         [](auto& d) {
             // The -1 limit is reported ahead of the attempt ID that no longer matches the status
             // request.
             d["helper_hello"]["limits"]["maximumRequestBytes"] = -1;
             d["status_unit"]["response"]["identity"]["attemptID"] = "attempt-2";
         },
         ContractError::invalidLimit()},
        {"validate request schema 2", [](auto& d) { d["validate_unit"]["request"]["schemaVersion"] = 2; },
         ContractError::invalidPayload()},
        {"validate request with another ticket", [](auto& d) { d["validate_unit"]["request"]["ticket"]["copies"] = 3; },
         ContractError::invalidPayload()},
        {"validate request with an empty identifier",
         [](auto& d) { d["validate_unit"]["request"]["identity"]["operationID"] = ""; },
         ContractError::invalidIdentifier("operation_id")},
        {"submit request with an empty identifier", [](auto& d) { d["submit_unit"]["request"]["identity"]["attemptID"] = ""; },
         ContractError::invalidIdentifier("attempt_id")},
        {"cancel request with a long identifier",
         [](auto& d) { d["cancel_unit"]["request"]["identity"]["idempotencyKey"] = std::string(129, 'k'); },
         ContractError::invalidIdentifier("idempotency_key")},
        {"status response schema 2", [](auto& d) { d["status_unit"]["response"]["schemaVersion"] = 2; },
         ContractError::invalidPayload()},
        {"protocol failure schema 0", [](auto& d) { d["protocol_error"]["schemaVersion"] = 0; }, ContractError::invalidPayload()},
        {"cancel response identity differs in letter case",
         [](auto& d) { d["cancel_unit"]["response"]["identity"]["operationID"] = "OP-7f3c2a10"; },
         ContractError::invalidPayload()},
        {"protocol failure without identity", [](auto& d) { d["protocol_error"].erase("identity"); }, ContractError::invalidPayload()},
        {"protocol failure with null identity", [](auto& d) { d["protocol_error"]["identity"] = nullptr; },
         ContractError::invalidPayload()},
        {"protocol failure names the validate unit, not the submit unit",
         [](auto& d) {
             // Request and response of the validate exchange agree here, yet the document is
             // rejected because the protocol failure now names the validate identity. Together
             // with the next case, this shows the failure must carry the submit exchange's
             // identity.
             for (const char* side : {"request", "response"}) d["validate_unit"][side]["identity"] = identityJSON("validate");
             d["protocol_error"]["identity"] = identityJSON("validate");
         },
         ContractError::invalidPayload()},
        {"four exchanges with four identities",
         [](auto& d) {
             // Exchanges may use different identities as long as each request and response pair
             // matches.
             for (const char* exchange : {"validate_unit", "submit_unit", "status_unit", "cancel_unit"})
                 for (const char* side : {"request", "response"}) d[exchange][side]["identity"] = identityJSON(exchange);
             d["protocol_error"]["identity"] = identityJSON("submit_unit");
         },
         Passes{}},
        {"empty transport keys and examples",
         [](auto& d) {
             // Transport keys and examples are only decoded, not validated, so empty strings pass.
             for (auto& [key, value] : d["transport_keys"].items()) value = "";
             for (auto& [key, value] : d["example"].items()) value = "";
         },
         Passes{}},
        {"responses are not otherwise looked at",
         [](auto& d) {
             // Outcome fields of responses are not compared with anything, so a refused validation
             // or a rejected submission still passes. Only identity and schema are checked in
             // responses.
             d["validate_unit"]["response"]["accepted"] = false;
             d["submit_unit"]["response"]["disposition"] = "rejected";
             d["status_unit"]["response"]["phase"] = "notFound";
             d["cancel_unit"]["response"]["confidence"] = 0;
         },
         Passes{}},
    };
    EXPECT_TRUE(std::holds_alternative<FailsToDecode>(outcomeOf("not json")));
    // Every top-level key is required; removing any one fails at decoding.
    for (const char* key : {"schema_version", "transport_keys", "example", "client_hello", "helper_hello", "validate_unit",
                            "submit_unit", "status_unit", "cancel_unit", "protocol_error"}) {
        nlohmann::json document = fixtureDocument();
        document.erase(key);
        EXPECT_EQ(describe(outcomeOf(document.dump())), "fails to decode") << "without " << key;
    }
    // Each case starts from a fresh copy, so changes never accumulate across cases.
    for (const Case& c : cases) {
        nlohmann::json document = fixtureDocument();
        c.change(document);
        EXPECT_EQ(describe(outcomeOf(document.dump())), describe(c.expected)) << c.what;
    }
}

} // namespace
} // namespace zephrin::AppHelperPrintSubmissionContract
