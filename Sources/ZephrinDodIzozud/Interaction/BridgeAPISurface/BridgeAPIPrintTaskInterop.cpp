/*
 * Implements the print-task interop routes over a coordinator. The helpers refuse and
 * requireSchemaAndIdentity turn contract failures into invalidRequest. decode caps the body, then
 * decodes it as one of four message types. validate, submit, status and cancel decode first and
 * check the message next; only after that do they call the coordinator. upload reads the metadata
 * header and publishes the body to the custody store. routerDependency binds these functions into
 * the router's callbacks, which fetch the coordinator anew on every request.
 */
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIPrintTaskInterop.hpp"

#include "ZephrinBridgeShared/Interop/AppHelperPrintSubmissionContract.hpp"
#include "ZephrinBridgeShared/Interop/ContractError.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeError.hpp"

#include <algorithm>
#include <cmath>

namespace zephrin::BridgeAPIPrintTaskInterop {

namespace {

namespace Contract = AppHelperPrintSubmissionContract;

// This is marked noreturn, so callers can use it in a catch block or a guard without a return
// after it.
[[noreturn]] void refuse() { throw BridgeError(BridgeError::Case::invalidRequest); }

// Schema version 1 and a valid identity, as every execution route requires.
template <class Message>
void requireSchemaAndIdentity(const Message& message) {
    // The schema version is checked before the identity. Only ContractError from the identity is
    // mapped; any other exception passes through.
    if (message.schemaVersion != Contract::schemaVersion) refuse();
    try {
        message.identity.validate();
    } catch (const Contract::ContractError&) {
        refuse();
    }
}

} // namespace

const Contract::TextSet& capabilities() {
    // A function-local static is built once, and the language makes its first initialization
    // thread-safe.
    static const Contract::TextSet names{"validate.unit", "upload.unit", "submit.unit", "status.unit", "cancel.unit"};
    return names;
}

Contract::Limits limits(std::int64_t maximumRequestBytes) {
    // The four fields are the request limit, the 64 KiB response cap, the custody store's unit
    // limit for this body limit, and true for idempotent replay.
    return {maximumRequestBytes, maximumResponseBytes, BridgePrintTaskUploadCustodyStore::maximumUnitBytesFor(maximumRequestBytes), true};
}

Contract::ProtocolHello hello(std::string componentVersion, std::int64_t maximumRequestBytes) {
    return {{1, 0, 1}, std::move(componentVersion), capabilities(), {}, limits(maximumRequestBytes)};
}

// For example, a 1048576-byte body limit gives 262144, and a 100000-byte limit gives 100000.
std::int64_t maximumMessageBytes(std::int64_t maximumRequestBytes) { return std::min(messageByteCap, maximumRequestBytes); }

template <class Message>
Message decode(const HTTPRequest& request, std::int64_t maximumRequestBytes) {
    // The size is checked before decoding, so an oversized body gives requestTooLarge, not
    // invalidRequest. A negative limit is clamped to 0, which makes any non-empty body too large
    // and keeps the unsigned cast meaningful.
    if (request.body.size() > static_cast<std::uint64_t>(std::max<std::int64_t>(0, maximumMessageBytes(maximumRequestBytes))))
        throw BridgeError(BridgeError::Case::requestTooLarge);
    try {
        // Any std::exception thrown while decoding becomes invalidRequest.
        return Message::decode(request.body.view());
    } catch (const std::exception&) {
        refuse();
    }
}

// These explicit instantiations let other files call decode with these four message types. Any
// other type would not link.
template Contract::ValidateUnitRequest decode(const HTTPRequest&, std::int64_t);
template Contract::SubmitUnitRequest decode(const HTTPRequest&, std::int64_t);
template Contract::StatusRequest decode(const HTTPRequest&, std::int64_t);
template Contract::CancelRequest decode(const HTTPRequest&, std::int64_t);

Contract::ValidationResponse validate(const HTTPRequest& request, const Coordinator& coordinator, std::int64_t maximumRequestBytes) {
    const auto message = decode<Contract::ValidateUnitRequest>(request, maximumRequestBytes);
    try {
        // The coordinator's call is outside the try, so its errors reach the caller unchanged.
        message.validate();
    } catch (const Contract::ContractError&) {
        refuse();
    }
    return coordinator.validate(message);
}

Contract::UploadUnitResponse upload(const HTTPRequest& request, const Coordinator& coordinator) {
    const auto header = request.headerValue(Contract::Header::uploadMetadata);
    // A request with no metadata header is refused before the body is touched.
    if (!header) refuse();
    // The metadata is declared outside the try so that it outlives the parse. Any parse exception
    // becomes invalidRequest.
    Contract::UploadUnitMetadata metadata;
    try {
        metadata = Contract::UploadUnitMetadata::fromHeaderValue(*header);
    } catch (const std::exception&) {
        refuse();
    }
    // The body is not size-checked here; the store gets the metadata and the body as they are, and
    // its errors pass through.
    const BridgePrintTaskUploadCustodyStore::Record unit = coordinator.uploads().publish(metadata, request.body.view());
    // The expiry is sent as milliseconds since 1970.
    return {Contract::schemaVersion,    metadata.identity,           unit.uploadReference,
            metadata.artifactDigest,    metadata.artifactByteCount,  Coordinator::millisecondsSince1970(unit.expiresAt)};
}

Contract::SubmissionResponse submit(const HTTPRequest& request, const Coordinator& coordinator, std::int64_t maximumRequestBytes) {
    const auto message = decode<Contract::SubmitUnitRequest>(request, maximumRequestBytes);
    requireSchemaAndIdentity(message);
    // The byte count must lie between 0 and the unit limit that limits() gives for this body
    // limit.
    if (message.artifactByteCount < 0 || message.artifactByteCount > limits(maximumRequestBytes).maximumUnitBytes) refuse();
    if (message.artifactDigest.empty() || message.opaqueUploadReference.empty()) refuse();
    return coordinator.submit(message);
}

Contract::StatusResponse status(const HTTPRequest& request, const Coordinator& coordinator, std::int64_t maximumRequestBytes) {
    const auto message = decode<Contract::StatusRequest>(request, maximumRequestBytes);
    requireSchemaAndIdentity(message);
    return coordinator.status(message);
}

Contract::CancellationResponse cancel(const HTTPRequest& request, const Coordinator& coordinator, std::int64_t maximumRequestBytes) {
    const auto message = decode<Contract::CancelRequest>(request, maximumRequestBytes);
    requireSchemaAndIdentity(message);
    if (message.opaqueRemoteReference.empty()) refuse();
    return coordinator.cancel(message);
}

BridgeAPIRequestRouterDependencies::PrintTaskInterop routerDependency(std::function<std::shared_ptr<const Coordinator>()> coordinator,
                                                                      std::int64_t maximumRequestBytes) {
    // Each callback copies the coordinator function and calls it on every request, so the
    // callbacks use whatever coordinator it returns at that time. Upload takes no body limit,
    // because it does not decode a JSON message.
    const std::int64_t bodyLimit = maximumRequestBytes;
    return {
        [coordinator, bodyLimit](const HTTPRequest& request) { return validate(request, *coordinator(), bodyLimit); },
        [coordinator](const HTTPRequest& request) { return upload(request, *coordinator()); },
        [coordinator, bodyLimit](const HTTPRequest& request) { return submit(request, *coordinator(), bodyLimit); },
        [coordinator, bodyLimit](const HTTPRequest& request) { return status(request, *coordinator(), bodyLimit); },
        [coordinator, bodyLimit](const HTTPRequest& request) { return cancel(request, *coordinator(), bodyLimit); },
        bodyLimit,
    };
}

} // namespace zephrin::BridgeAPIPrintTaskInterop
