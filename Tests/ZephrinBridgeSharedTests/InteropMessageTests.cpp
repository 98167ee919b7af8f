/*
 * Checks the per-exchange messages of the print-task contract: validate, upload metadata and
 * response, submit, status and cancel. Validation tests start from a sound sample, apply one
 * change, and expect either no error or the first ContractError that validate throws. Coding tests
 * round-trip each message through encode and decode, and use changed to edit the wire JSON one key
 * at a time. Missing required keys, nulls where a value is required, out-of-range numbers and
 * unknown enum spellings must throw JSONDecodingError. Unknown extra keys are ignored, and absent
 * optional fields are left out when written.
 */
#include "InteropTestSupport.hpp"

#include "ZephrinBridgeShared/Interop/CancelRequest.hpp"
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"
#include "ZephrinBridgeShared/Interop/StatusRequest.hpp"
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmitUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitResponse.hpp"
#include "ZephrinBridgeShared/Interop/ValidateUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"
#include "ZephrinBridgeShared/Support/Base64.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zephrin::AppHelperPrintSubmissionContract {
namespace {
using testing::contractErrorOf;
using testing::sampleIdentity;
using testing::sampleTicket;

// Used to show that 64-bit unsigned fields keep their full range through JSON text.
constexpr std::uint64_t largestUInt64 = std::numeric_limits<std::uint64_t>::max();

// The message's wire text with one change made to its JSON object.
template <class Message>
std::string changed(const Message& message, const std::function<void(nlohmann::json&)>& change) {
    // Starting from the encoder's own output means each case differs from valid wire text by
    // exactly the one edit.
    nlohmann::json object = nlohmann::json::parse(message.encode());
    change(object);
    return object.dump();
}

ValidateUnitRequest sampleValidateRequest() {
    const ExecutionTicket ticket = sampleTicket();
    // The digest is computed from the same ticket, so the sample is consistent. Editing a ticket
    // field afterwards without recomputing the digest makes the request fail validation.
    return ValidateUnitRequest{1, sampleIdentity(), "plan", "artifact", "print-task.submit", 7, ticket, ticket.semanticDigest()};
}

UploadUnitMetadata sampleMetadata() {
    // A 64-character digest, a 4096-byte count and "application/pdf" are all within the accepted
    // ranges shown below.
    return UploadUnitMetadata{1, sampleIdentity(), std::string(64, 'a'), 4096, "application/pdf", sampleTicket()};
}

// The cases show the checks run in this order: identity first, then the ticket, then schema, route
// and digests. Digests must be 1 to 256 characters and the route at most 128, and the route need
// not follow the capability-name rule. Only schema version 1 is accepted.
TEST(InteropValidateUnitTest, ValidationOrderDecidesWhichErrorWins) {
    struct Case {
        const char* what;
        std::function<void(ValidateUnitRequest&)> change;
        std::optional<ContractError> expected;
    };
    const Case cases[] = {
        {"sound", [](ValidateUnitRequest&) {}, std::nullopt},
        {"256-character digests",
         [](ValidateUnitRequest& r) { r.planDigest = r.artifactDigest = std::string(256, 'd'); }, std::nullopt},
        {"257-character plan digest", [](ValidateUnitRequest& r) { r.planDigest = std::string(257, 'd'); },
         ContractError::invalidPayload()},
        {"257-character artifact digest", [](ValidateUnitRequest& r) { r.artifactDigest = std::string(257, 'd'); },
         ContractError::invalidPayload()},
        {"empty plan digest", [](ValidateUnitRequest& r) { r.planDigest.clear(); }, ContractError::invalidPayload()},
        {"empty artifact digest", [](ValidateUnitRequest& r) { r.artifactDigest.clear(); }, ContractError::invalidPayload()},
        {"128-character route", [](ValidateUnitRequest& r) { r.routeCapability = std::string(128, 'r'); }, std::nullopt},
        {"129-character route", [](ValidateUnitRequest& r) { r.routeCapability = std::string(129, 'r'); },
         ContractError::invalidPayload()},
        {"route is not a capability name", [](ValidateUnitRequest& r) { r.routeCapability = "any route / text"; }, std::nullopt},
        {"schema 0", [](ValidateUnitRequest& r) { r.schemaVersion = 0; }, ContractError::invalidPayload()},
        {"schema 2", [](ValidateUnitRequest& r) { r.schemaVersion = 2; }, ContractError::invalidPayload()},
        {"upper-case ticket digest",
         [](ValidateUnitRequest& r) {
             // The test expects the upper-cased digest to fail, so the digest is compared exactly,
             // not case-insensitively.
             for (char& c : r.ticketSemanticDigest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         ContractError::invalidPayload()},
        {"digest of another ticket", [](ValidateUnitRequest& r) { r.ticket.copies = 3; }, ContractError::invalidPayload()},
        {"identity before schema",
         [](ValidateUnitRequest& r) { r.identity.attemptID.clear(); r.schemaVersion = 2; },
         ContractError::invalidIdentifier("attempt_id")},
        {"identity before ticket",
         [](ValidateUnitRequest& r) { r.identity.idempotencyKey.clear(); r.ticket.copies = 0; },
         ContractError::invalidIdentifier("idempotency_key")},
        {"ticket before schema and route",
         [](ValidateUnitRequest& r) { r.ticket.colorIntent = "Color"; r.schemaVersion = 2; r.routeCapability.clear(); },
         ContractError::invalidPayload()},
        {"largest revision", [](ValidateUnitRequest& r) { r.capabilityRevision = largestUInt64; }, std::nullopt},
    };
    // A fresh sample each time keeps one case's change from leaking into the next.
    for (const Case& c : cases) {
        ValidateUnitRequest request = sampleValidateRequest();
        c.change(request);
        EXPECT_EQ(contractErrorOf([&] { request.validate(); }), c.expected) << c.what;
    }
}

TEST(InteropValidateUnitTest, CodingKeepsTheFullRevisionRangeAndRequiresEveryKey) {
    // Revisions 0 and 2^64−1 must both survive encoding, in both the request and the response.
    for (const std::uint64_t revision : {std::uint64_t{0}, largestUInt64}) {
        ValidateUnitRequest request = sampleValidateRequest();
        request.capabilityRevision = revision;
        EXPECT_EQ(ValidateUnitRequest::decode(request.encode()), request);
        const ValidationResponse response{1, sampleIdentity(), "e", revision, true, {"b", "a"}, 1797170400000};
        EXPECT_EQ(ValidationResponse::decode(response.encode()), response);
    }
    const ValidateUnitRequest request = sampleValidateRequest();
    // An unknown key is ignored and the decoded request equals the original.
    EXPECT_EQ(ValidateUnitRequest::decode(changed(request, [](auto& o) { o["unlisted"] = {1, 2}; })), request);
    EXPECT_THROW(ValidateUnitRequest::decode(changed(request, [](auto& o) { o.erase("ticketSemanticDigest"); })),
                 JSONDecodingError);
    // A negative revision does not fit the unsigned field and is a decoding error.
    EXPECT_THROW(ValidateUnitRequest::decode(changed(request, [](auto& o) { o["capabilityRevision"] = -1; })),
                 JSONDecodingError);
    EXPECT_THROW(ValidateUnitRequest::decode(changed(request, [](auto& o) { o["identity"].erase("attemptID"); })),
                 JSONDecodingError);
    // A non-object top level and truncated text both count as malformed input.
    EXPECT_THROW(ValidateUnitRequest::decode("[]"), JSONDecodingError);
    EXPECT_THROW(ValidateUnitRequest::decode("{"), JSONDecodingError);
    // A number beyond the range of a double is malformed input like any other.
    EXPECT_THROW(ValidateUnitRequest::decode(R"({"schemaVersion":1,"capabilityRevision":1e400})"), JSONDecodingError);

    // A refused response with no reasons still writes an empty stableReasons array rather than
    // leaving the key out.
    const ValidationResponse refused{1, sampleIdentity(), "e", 0, false, {}, 0};
    EXPECT_NE(refused.encode().find(R"("stableReasons":[])"), std::string::npos);
}

// The media type must be exactly "application/pdf", with no other case, parameters or surrounding
// blanks. The byte count must be at least 1 and may go up to the largest int64. The digest must be
// 1 to 256 characters. Identity is checked first, then the ticket, then the remaining fields.
TEST(InteropUploadUnitTest, MetadataValidation) {
    struct Case {
        const char* what;
        std::function<void(UploadUnitMetadata&)> change;
        std::optional<ContractError> expected;
    };
    const Case cases[] = {
        {"sound", [](UploadUnitMetadata&) {}, std::nullopt},
        {"capitalised media type", [](UploadUnitMetadata& m) { m.mediaType = "Application/pdf"; }, ContractError::invalidPayload()},
        {"media type parameter", [](UploadUnitMetadata& m) { m.mediaType = "application/pdf; charset=binary"; },
         ContractError::invalidPayload()},
        {"blank around media type", [](UploadUnitMetadata& m) { m.mediaType = " application/pdf"; }, ContractError::invalidPayload()},
        {"other media type", [](UploadUnitMetadata& m) { m.mediaType = "image/jpeg"; }, ContractError::invalidPayload()},
        {"1 byte", [](UploadUnitMetadata& m) { m.artifactByteCount = 1; }, std::nullopt},
        {"huge count", [](UploadUnitMetadata& m) { m.artifactByteCount = std::numeric_limits<std::int64_t>::max(); }, std::nullopt},
        {"0 bytes", [](UploadUnitMetadata& m) { m.artifactByteCount = 0; }, ContractError::invalidPayload()},
        {"-1 bytes", [](UploadUnitMetadata& m) { m.artifactByteCount = -1; }, ContractError::invalidPayload()},
        {"256-character digest", [](UploadUnitMetadata& m) { m.artifactDigest = std::string(256, 'a'); }, std::nullopt},
        {"257-character digest", [](UploadUnitMetadata& m) { m.artifactDigest = std::string(257, 'a'); }, ContractError::invalidPayload()},
        {"empty digest", [](UploadUnitMetadata& m) { m.artifactDigest.clear(); }, ContractError::invalidPayload()},
        {"schema 2", [](UploadUnitMetadata& m) { m.schemaVersion = 2; }, ContractError::invalidPayload()},
        {"identity first",
         [](UploadUnitMetadata& m) { m.identity.executionUnitID.clear(); m.ticket.copies = 0; m.mediaType.clear(); },
         ContractError::invalidIdentifier("execution_unit_id")},
        {"ticket before the rest", [](UploadUnitMetadata& m) { m.ticket.copies = 0; m.schemaVersion = 2; }, ContractError::invalidPayload()},
    };
    for (const Case& c : cases) {
        UploadUnitMetadata metadata = sampleMetadata();
        c.change(metadata);
        EXPECT_EQ(contractErrorOf([&] { metadata.validate(); }), c.expected) << c.what;
    }
}

// Equality decides whether two uploads count as repeats, so any field difference must make them
// unequal.
TEST(InteropUploadUnitTest, EqualityDecidesRepeatsAndTheHeaderCarriesBase64JSON) {
    const UploadUnitMetadata metadata = sampleMetadata();
    UploadUnitMetadata otherCase = metadata;
    // The digest is compared with case kept, so the same hex in capitals is a different upload.
    otherCase.artifactDigest = std::string(64, 'A');
    // A changed controlled extension in the ticket also makes the metadata differ.
    UploadUnitMetadata otherExtension = metadata;
    otherExtension.ticket.controlledExtensions = {ControlledExtension::create(
        "com.example", 1, "E9500000-0000-4000-8000-000000000002", false, testing::bytesOf("{}"))};
    EXPECT_NE(otherCase, metadata);
    EXPECT_NE(otherExtension, metadata);
    EXPECT_EQ(sampleMetadata(), metadata);
    EXPECT_EQ(std::hash<UploadUnitMetadata>{}(sampleMetadata()), std::hash<UploadUnitMetadata>{}(metadata));

    // The header value is the base64 form of the encoded JSON, and fromHeaderValue reverses both
    // steps.
    const std::string header = otherExtension.headerValue();
    EXPECT_EQ(base64Decode(header), otherExtension.encode());
    EXPECT_EQ(UploadUnitMetadata::fromHeaderValue(header), otherExtension);
    // Bad base64 and valid base64 of incomplete JSON both surface as JSONDecodingError, so callers
    // handle a single error type.
    EXPECT_THROW(UploadUnitMetadata::fromHeaderValue("not base64!"), JSONDecodingError);
    EXPECT_THROW(UploadUnitMetadata::fromHeaderValue(base64Encode(R"({"schemaVersion":1})")), JSONDecodingError);

    // The upload response requires every key, including its expiry time.
    const UploadUnitResponse response{1, metadata.identity, "upload-1", metadata.artifactDigest, 4096, 1797256800000};
    EXPECT_EQ(UploadUnitResponse::decode(response.encode()), response);
    EXPECT_THROW(UploadUnitResponse::decode(changed(response, [](auto& o) { o.erase("expiresAtMilliseconds"); })),
                 JSONDecodingError);
}

// Optional evidence fields are omitted when absent, while stableReasons is written even when
// empty.
TEST(InteropSubmitUnitTest, OptionalEvidenceFieldsAreLeftOutAndReadBackFromNull) {
    const SubmissionResponse bare{1, sampleIdentity(), "e", std::nullopt, 1797170401250, 3, SubmissionDisposition::accepted,
                                  std::nullopt, {}};
    const std::string text = bare.encode();
    EXPECT_EQ(text.find("sourceSequence"), std::string::npos);
    EXPECT_EQ(text.find("opaqueRemoteReference"), std::string::npos);
    EXPECT_NE(text.find(R"("stableReasons":[])"), std::string::npos);
    EXPECT_EQ(SubmissionResponse::decode(text), bare);
    // An explicit null for either optional field reads back as absent, equal to the bare response.
    EXPECT_EQ(SubmissionResponse::decode(changed(bare, [](auto& o) {
                  o["sourceSequence"] = nullptr;
                  o["opaqueRemoteReference"] = nullptr;
              })),
              bare);

    // A present sequence, including 0, differs from an absent one, and both ends of the unsigned
    // range round-trip.
    for (const std::uint64_t sequence : {std::uint64_t{0}, largestUInt64}) {
        SubmissionResponse full = bare;
        full.sourceSequence = sequence;
        full.opaqueRemoteReference = "helper-1";
        EXPECT_EQ(SubmissionResponse::decode(full.encode()), full);
        EXPECT_NE(full, bare);
    }

    const SubmitUnitRequest request{1, sampleIdentity(), "digest", 0, "upload-1"};
    EXPECT_EQ(SubmitUnitRequest::decode(request.encode()), request);
    // The upload reference is required, so a submit request without it fails to decode.
    EXPECT_THROW(SubmitUnitRequest::decode(changed(request, [](auto& o) { o.erase("opaqueUploadReference"); })),
                 JSONDecodingError);
}

// Confidence must fit 0–255 and the sequence must not be negative. Dispositions must match their
// camelCase spelling exactly, and stableReasons must be present. Schema 2 still decodes, so decode
// does not check the version.
TEST(InteropSubmitUnitTest, NumbersAndDispositionsReadOnlyWithinTheirRange) {
    const SubmissionResponse bare{1, sampleIdentity(), "e", 1, 0, 3, SubmissionDisposition::accepted, "r", {}};
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"confidence 0", [](auto& o) { o["confidence"] = 0; }, true},
        {"confidence 255", [](auto& o) { o["confidence"] = 255; }, true},
        {"confidence 256", [](auto& o) { o["confidence"] = 256; }, false},
        {"confidence -1", [](auto& o) { o["confidence"] = -1; }, false},
        {"negative sequence", [](auto& o) { o["sourceSequence"] = -1; }, false},
        {"handedOff", [](auto& o) { o["disposition"] = "handedOff"; }, true},
        {"rejected", [](auto& o) { o["disposition"] = "rejected"; }, true},
        {"outcomeUnknown", [](auto& o) { o["disposition"] = "outcomeUnknown"; }, true},
        {"Accepted", [](auto& o) { o["disposition"] = "Accepted"; }, false},
        {"handed_off", [](auto& o) { o["disposition"] = "handed_off"; }, false},
        {"no reasons", [](auto& o) { o.erase("stableReasons"); }, false},
        {"schema 2", [](auto& o) { o["schemaVersion"] = 2; }, true},
    };
    for (const Case& c : cases) {
        const std::string text = changed(bare, c.change);
        if (c.decodes)
            EXPECT_NO_THROW(SubmissionResponse::decode(text)) << c.what;
        else
            EXPECT_THROW(SubmissionResponse::decode(text), JSONDecodingError) << c.what;
    }
    // Every disposition's raw value maps back to the same disposition.
    for (const SubmissionDisposition disposition : submissionDispositionTable.allCases())
        EXPECT_EQ(submissionDispositionFromRawValue(rawValue(disposition)), disposition);
}

TEST(InteropStatusUnitTest, RequestReferenceIsOptionalForStatusAndRequiredForCancel) {
    // An absent reference leaves just two keys in the encoded object.
    const StatusRequest bare{1, sampleIdentity(), std::nullopt};
    const nlohmann::json written = nlohmann::json::parse(bare.encode());
    EXPECT_EQ(written.size(), 2u);
    EXPECT_TRUE(written.contains("schemaVersion") && written.contains("identity"));
    // For status, a null reference reads back as absent.
    EXPECT_EQ(StatusRequest::decode(changed(bare, [](auto& o) { o["opaqueRemoteReference"] = nullptr; })), bare);
    const StatusRequest referenced{1, sampleIdentity(), "helper-1"};
    EXPECT_EQ(StatusRequest::decode(referenced.encode()), referenced);

    // For cancel, the reference key must be present and not null, though an empty string decodes.
    const CancelRequest cancel{1, sampleIdentity(), ""};
    EXPECT_EQ(CancelRequest::decode(cancel.encode()), cancel);
    EXPECT_THROW(CancelRequest::decode(changed(cancel, [](auto& o) { o.erase("opaqueRemoteReference"); })), JSONDecodingError);
    EXPECT_THROW(CancelRequest::decode(changed(cancel, [](auto& o) { o["opaqueRemoteReference"] = nullptr; })),
                 JSONDecodingError);
}

// Phases must match their exact spelling, so "cancelled", "Completed" and a trailing blank fail.
// progressPermille is not range-checked on decode.
TEST(InteropStatusUnitTest, ResponsesRoundTripAndReadStrictly) {
    const StatusResponse bare{1, sampleIdentity(), "e", std::nullopt, 5, 3, ExecutionPhase::queued, std::nullopt, {}};
    const std::string text = bare.encode();
    EXPECT_EQ(text.find("sourceSequence"), std::string::npos);
    EXPECT_EQ(text.find("progressPermille"), std::string::npos);
    EXPECT_NE(text.find(R"("stableReasons":[])"), std::string::npos);
    EXPECT_EQ(StatusResponse::decode(text), bare);

    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        std::optional<ExecutionPhase> phase;   // none: must not decode
    };
    const Case cases[] = {
        {"canceled", [](auto& o) { o["phase"] = "canceled"; }, ExecutionPhase::canceled},
        {"notFound", [](auto& o) { o["phase"] = "notFound"; }, ExecutionPhase::notFound},
        {"cancelled", [](auto& o) { o["phase"] = "cancelled"; }, std::nullopt},
        {"Completed", [](auto& o) { o["phase"] = "Completed"; }, std::nullopt},
        {"trailing blank", [](auto& o) { o["phase"] = "printing "; }, std::nullopt},
        {"permille above a thousand", [](auto& o) { o["progressPermille"] = 1500; }, ExecutionPhase::queued},
        {"negative sequence", [](auto& o) { o["sourceSequence"] = -1; }, std::nullopt},
        {"confidence 256", [](auto& o) { o["confidence"] = 256; }, std::nullopt},
        {"extra key", [](auto& o) { o["extra"] = "x"; }, ExecutionPhase::queued},
    };
    // Cases with a phase must decode to that phase; cases with none must throw.
    for (const Case& c : cases) {
        const std::string changedText = changed(bare, c.change);
        if (c.phase)
            EXPECT_EQ(StatusResponse::decode(changedText).phase, *c.phase) << c.what;
        else
            EXPECT_THROW(StatusResponse::decode(changedText), JSONDecodingError) << c.what;
    }
    // The decoded value is kept as given rather than clamped to 1000.
    EXPECT_EQ(StatusResponse::decode(changed(bare, [](auto& o) { o["progressPermille"] = 1500; })).progressPermille, 1500);

    // A negative permille and the largest sequence also round-trip unchanged.
    StatusResponse full = bare;
    full.sourceSequence = largestUInt64;
    full.progressPermille = -5;
    full.phase = ExecutionPhase::outcomeUnknown;
    full.stableReasons = {"a", "b"};
    EXPECT_EQ(StatusResponse::decode(full.encode()), full);
    // stableReasons is an ordered list, so reordering it changes equality, unlike the capability
    // sets in hellos.
    StatusResponse reordered = full;
    reordered.stableReasons = {"b", "a"};
    EXPECT_NE(reordered, full);

    const CancellationResponse cancellation{1, sampleIdentity(), "e", 5, 3, CancellationDisposition::confirmed, {"x", "y"}};
    EXPECT_EQ(CancellationResponse::decode(cancellation.encode()), cancellation);
    CancellationResponse reversed = cancellation;
    reversed.stableReasons = {"y", "x"};
    EXPECT_NE(reversed, cancellation);
    // Cancellation dispositions are case-sensitive too.
    EXPECT_THROW(CancellationResponse::decode(changed(cancellation, [](auto& o) { o["disposition"] = "Confirmed"; })),
                 JSONDecodingError);

    EXPECT_EQ(executionPhaseFromRawValue("canceled"), ExecutionPhase::canceled);
    EXPECT_EQ(executionPhaseFromRawValue("cancelled"), std::nullopt);
    // outcomeUnknown is spelled the same in both enums.
    EXPECT_EQ(rawValue(CancellationDisposition::outcomeUnknown), rawValue(SubmissionDisposition::outcomeUnknown));
    EXPECT_EQ(cancellationDispositionFromRawValue("rejected"), CancellationDisposition::rejected);
    // "accepted" is a submission disposition, not a cancellation one, so it has no cancellation
    // value.
    EXPECT_EQ(cancellationDispositionFromRawValue("accepted"), std::nullopt);
}

} // namespace
} // namespace zephrin::AppHelperPrintSubmissionContract
