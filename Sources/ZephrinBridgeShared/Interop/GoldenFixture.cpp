/*
 * Reads and writes the golden fixture: one JSON document holding transport key names, example
 * values, both hellos, a request/response pair for each of the validate, submit, status and cancel
 * exchanges, and a protocol error. decodeGoldenFixture parses it and then checks, in order, the
 * schema version, both hellos and their negotiation, the requests, every message's schema version,
 * and that each response echoes its request's identity. The first failure throws, and no fixture
 * is returned. Keys here are snake_case, unlike the camelCase of ticket keys.
 */
#include "ZephrinBridgeShared/Interop/GoldenFixture.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"

#include <initializer_list>

namespace zephrin::AppHelperPrintSubmissionContract {
using namespace json_decoding;

nlohmann::ordered_json GoldenFixture::TransportKeys::toJSON() const {
    nlohmann::ordered_json object;
    object["operation_id"] = operationID;
    object["submission_id"] = submissionID;
    object["validation_submission_id"] = validationSubmissionID;
    object["job_id_query"] = jobIDQuery;
    return object;
}

GoldenFixture::TransportKeys GoldenFixture::TransportKeys::fromJSON(const nlohmann::json& object) {
    requireObject(object, "transport_keys");
    // Braced arguments match the field order and are read left to right, so the first missing key
    // in this order is reported.
    return TransportKeys{requireString(object, "operation_id"), requireString(object, "submission_id"),
                         requireString(object, "validation_submission_id"), requireString(object, "job_id_query")};
}

nlohmann::ordered_json GoldenFixture::Example::toJSON() const {
    nlohmann::ordered_json object;
    object["operation_id"] = operationID;
    object["submission_id"] = submissionID;
    object["validation_submission_id"] = validationSubmissionID;
    object["job_id"] = jobID;
    return object;
}

GoldenFixture::Example GoldenFixture::Example::fromJSON(const nlohmann::json& object) {
    requireObject(object, "example");
    return Example{requireString(object, "operation_id"), requireString(object, "submission_id"),
                   requireString(object, "validation_submission_id"), requireString(object, "job_id")};
}

// Keys come out in this insertion order, which is the same order fromJSON reads them.
nlohmann::ordered_json GoldenFixture::toJSON() const {
    nlohmann::ordered_json object;
    object["schema_version"] = schemaVersion;
    object["transport_keys"] = transportKeys.toJSON();
    object["example"] = example.toJSON();
    object["client_hello"] = clientHello.toJSON();
    object["helper_hello"] = helperHello.toJSON();
    object["validate_unit"] = validateUnit.toJSON();
    object["submit_unit"] = submitUnit.toJSON();
    object["status_unit"] = statusUnit.toJSON();
    object["cancel_unit"] = cancelUnit.toJSON();
    object["protocol_error"] = protocolError.toJSON();
    return object;
}

// Uses the shared compact writer, so every "/" is written as "\/".
std::string GoldenFixture::encode() const { return detail::encodeCompact(toJSON()); }

// Any int64 schema_version is accepted here. The version is checked only by decodeGoldenFixture.
GoldenFixture GoldenFixture::fromJSON(const nlohmann::json& object) {
    requireObject(object, "fixture");
    return GoldenFixture{
        requireInt64(object, "schema_version"),
        detail::requireNested<TransportKeys>(object, "transport_keys"),
        detail::requireNested<Example>(object, "example"),
        detail::requireNested<ProtocolHello>(object, "client_hello"),
        detail::requireNested<ProtocolHello>(object, "helper_hello"),
        detail::requireNested<ValidateUnitExchange>(object, "validate_unit"),
        detail::requireNested<SubmitUnitExchange>(object, "submit_unit"),
        detail::requireNested<StatusUnitExchange>(object, "status_unit"),
        detail::requireNested<CancelUnitExchange>(object, "cancel_unit"),
        detail::requireNested<ProtocolFailure>(object, "protocol_error"),
    };
}

GoldenFixture decodeGoldenFixture(std::string_view json) {
    const GoldenFixture fixture = GoldenFixture::fromJSON(detail::parseObject(json, "fixture"));
    // The version is checked before anything else, so a fixture of another version fails with
    // unsupportedSchema carrying the version found, not with a later payload error.
    if (fixture.schemaVersion != schemaVersion) throw ContractError::unsupportedSchema(fixture.schemaVersion);
    fixture.clientHello.validate();
    fixture.helperHello.validate();
    // negotiate is called after both hellos pass validate(). Any result it returns is discarded.
    negotiate(fixture.clientHello, fixture.helperHello);
    // The whole validate request is checked, while for submit, status and cancel only the identity
    // is.
    fixture.validateUnit.request.validate();
    fixture.submitUnit.request.identity.validate();
    fixture.statusUnit.request.identity.validate();
    fixture.cancelUnit.request.identity.validate();

    // Nine versions are checked: the eight requests and responses plus the protocol error. A
    // mismatch here gives invalidPayload, not unsupportedSchema.
    for (const std::int64_t version : {
             fixture.validateUnit.request.schemaVersion, fixture.validateUnit.response.schemaVersion,
             fixture.submitUnit.request.schemaVersion, fixture.submitUnit.response.schemaVersion,
             fixture.statusUnit.request.schemaVersion, fixture.statusUnit.response.schemaVersion,
             fixture.cancelUnit.request.schemaVersion, fixture.cancelUnit.response.schemaVersion,
             fixture.protocolError.schemaVersion,
         })
        if (version != schemaVersion) throw ContractError::invalidPayload();

    if (!(fixture.validateUnit.response.identity == fixture.validateUnit.request.identity) ||
        !(fixture.submitUnit.response.identity == fixture.submitUnit.request.identity) ||
        !(fixture.statusUnit.response.identity == fixture.statusUnit.request.identity) ||
        !(fixture.cancelUnit.response.identity == fixture.cancelUnit.request.identity))
        throw ContractError::invalidPayload();
    // The protocol error's identity is optional in its type but required here, and it must equal
    // the submit request's identity.
    if (!fixture.protocolError.identity || !(*fixture.protocolError.identity == fixture.submitUnit.request.identity))
        throw ContractError::invalidPayload();
    return fixture;
}

} // namespace zephrin::AppHelperPrintSubmissionContract
