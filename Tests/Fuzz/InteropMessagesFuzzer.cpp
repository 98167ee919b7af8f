// Feeds one text to every decoder of the print-task interop messages and to the upload-metadata
// header reader. A decoder may refuse a text only with its documented errors, and a message it
// accepts must come back the same through its own encoding.
#include "ZephrinBridgeShared/Interop/CancelRequest.hpp"
#include "ZephrinBridgeShared/Interop/CancellationResponse.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolFailure.hpp"
#include "ZephrinBridgeShared/Interop/ProtocolHello.hpp"
#include "ZephrinBridgeShared/Interop/StatusRequest.hpp"
#include "ZephrinBridgeShared/Interop/StatusResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmissionResponse.hpp"
#include "ZephrinBridgeShared/Interop/SubmitUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitResponse.hpp"
#include "ZephrinBridgeShared/Interop/ValidateUnitRequest.hpp"
#include "ZephrinBridgeShared/Interop/ValidationResponse.hpp"
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace zephrin;
using namespace zephrin::AppHelperPrintSubmissionContract;

template <class Message>
concept Validating = requires(const Message& message) { message.validate(); };

// Decodes text as Message; when it is accepted, validates it and checks that it survives its own
// encoding unchanged.
template <class Message>
void decodeAndRoundTrip(std::string_view text) {
    std::optional<Message> message;
    try {
        message = Message::decode(text);
    } catch (const JSONDecodingError&) {
        return;
    }
    if constexpr (Validating<Message>) {
        try {
            message->validate();
        } catch (const ContractError&) {
        }
    }
    if (!(Message::decode(message->encode()) == *message)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    decodeAndRoundTrip<ProtocolHello>(text);
    decodeAndRoundTrip<ProtocolFailure>(text);
    decodeAndRoundTrip<ValidateUnitRequest>(text);
    decodeAndRoundTrip<ValidationResponse>(text);
    decodeAndRoundTrip<UploadUnitMetadata>(text);
    decodeAndRoundTrip<UploadUnitResponse>(text);
    decodeAndRoundTrip<SubmitUnitRequest>(text);
    decodeAndRoundTrip<SubmissionResponse>(text);
    decodeAndRoundTrip<StatusRequest>(text);
    decodeAndRoundTrip<StatusResponse>(text);
    decodeAndRoundTrip<CancelRequest>(text);
    decodeAndRoundTrip<CancellationResponse>(text);
    try {
        const UploadUnitMetadata metadata = UploadUnitMetadata::fromHeaderValue(text);
        if (!(UploadUnitMetadata::fromHeaderValue(metadata.headerValue()) == metadata)) std::abort();
    } catch (const JSONDecodingError&) {
    }
    return 0;
}
