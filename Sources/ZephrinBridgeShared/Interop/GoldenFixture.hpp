// A conformance fixture of the interop contract: one worked example of the protocol (both hellos,
// one exchange of each unit step, one protocol failure, transport key names and example
// identifiers) that both sides hold their message coding against, and its reader. Fixture levels
// use snake_case keys; the messages inside keep their own camelCase form. Plain values and a pure
// function; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "ZephrinBridgeShared/Interop/CancelRequest.hpp"
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"
#include "ZephrinBridgeShared/Interop/ContractValueSupport.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolFailure.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolHello.hpp"
#include "ZephrinBridgeShared/Interop/StatusRequest.hpp"
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmitUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidateUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

struct GoldenFixture {
    // The names under which the transport carries four identifiers; never checked.
    struct TransportKeys {
        std::string operationID;
        std::string submissionID;
        std::string validationSubmissionID;
        std::string jobIDQuery;

        nlohmann::ordered_json toJSON() const;
        // Throws JSONDecodingError when a key is missing or null or a value is not a string.
        static TransportKeys fromJSON(const nlohmann::json& object);
        auto fields() const { return std::tie(operationID, submissionID, validationSubmissionID, jobIDQuery); }
        friend bool operator==(const TransportKeys& a, const TransportKeys& b) { return detail::valuesEqual(a, b); }
    };

    // One example value of each identifier; never checked.
    struct Example {
        std::string operationID;
        std::string submissionID;
        std::string validationSubmissionID;
        std::string jobID;

        nlohmann::ordered_json toJSON() const;
        // Throws JSONDecodingError when a key is missing or null or a value is not a string.
        static Example fromJSON(const nlohmann::json& object);
        auto fields() const { return std::tie(operationID, submissionID, validationSubmissionID, jobID); }
        friend bool operator==(const Example& a, const Example& b) { return detail::valuesEqual(a, b); }
    };

    // One request and its response.
    template <class Request, class Response>
    struct Exchange {
        Request request;
        Response response;

        nlohmann::ordered_json toJSON() const {
            nlohmann::ordered_json object;
            object["request"] = request.toJSON();
            object["response"] = response.toJSON();
            return object;
        }
        // Throws JSONDecodingError when either message is missing, null or does not decode.
        static Exchange fromJSON(const nlohmann::json& object) {
            json_decoding::requireObject(object, "exchange");
            return Exchange{detail::requireNested<Request>(object, "request"), detail::requireNested<Response>(object, "response")};
        }
        auto fields() const { return std::tie(request, response); }
        friend bool operator==(const Exchange& a, const Exchange& b) { return detail::valuesEqual(a, b); }
    };

    using ValidateUnitExchange = Exchange<ValidateUnitRequest, ValidationResponse>;
    using SubmitUnitExchange = Exchange<SubmitUnitRequest, SubmissionResponse>;
    using StatusUnitExchange = Exchange<StatusRequest, StatusResponse>;
    using CancelUnitExchange = Exchange<CancelRequest, CancellationResponse>;

    std::int64_t schemaVersion = 0;
    TransportKeys transportKeys;
    Example example;
    ProtocolHello clientHello;
    ProtocolHello helperHello;
    ValidateUnitExchange validateUnit;
    SubmitUnitExchange submitUnit;
    StatusUnitExchange statusUnit;
    CancelUnitExchange cancelUnit;
    ProtocolFailure protocolError;

    nlohmann::ordered_json toJSON() const;
    std::string encode() const;
    // Throws JSONDecodingError when a key at any level is missing or null or a value is mistyped or
    // out of range. Checks nothing else.
    static GoldenFixture fromJSON(const nlohmann::json& object);

    auto fields() const {
        return std::tie(schemaVersion, transportKeys, example, clientHello, helperHello, validateUnit, submitUnit,
                        statusUnit, cancelUnit, protocolError);
    }
    friend bool operator==(const GoldenFixture& a, const GoldenFixture& b) { return detail::valuesEqual(a, b); }
};

// Decodes one fixture document whole, then checks it under the contract's rules: its schema version,
// both hellos and their negotiation, the validate request, the other requests' identities, every
// message's schema version, that each response echoes its request's identity and that the protocol
// failure names the submit request's identity. Throws JSONDecodingError, or the first ContractError
// met (unsupportedSchema for a fixture schema version other than 1).
GoldenFixture decodeGoldenFixture(std::string_view json);

} // namespace zephrin::AppHelperPrintSubmissionContract
