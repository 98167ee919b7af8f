// The print-task protocol's routes between the HTTP surface and the interop coordinator: the hello
// document with the limits the bridge keeps, the decoding and first checks of the JSON unit requests,
// the reading of an upload, and the five router callbacks over the coordinator. Pure functions of their
// arguments besides the coordinator's work; safe from any thread.
//
// Failures throw BridgeError: requestTooLarge for a JSON unit request over its cap, invalidRequest for
// one that does not decode or fails its checks (a contract fault included); the coordinator's and the
// custody store's errors pass through unchanged.
#pragma once

#include "ZephrinBridgeShared/Interop/ProtocolHello.hpp"
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgeAPIRequestRouterDependencies.hpp"
#include "ZephrinDodIzozud/Interaction/BridgeAPISurface/BridgePrintTaskInteropCoordinator.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zephrin::BridgeAPIPrintTaskInterop {

using Coordinator = BridgePrintTaskInteropCoordinator;

// The largest reply the bridge sends on these routes.
inline constexpr std::int64_t maximumResponseBytes = 65536;
// The cap of a JSON unit request unless the body limit is smaller: a ticket may carry controlled
// extensions of 64 KiB each (about 87 KB as base64), which a 64 KiB cap would refuse.
inline constexpr std::int64_t messageByteCap = 262144;

// "validate.unit", "upload.unit", "submit.unit", "status.unit" and "cancel.unit".
const AppHelperPrintSubmissionContract::TextSet& capabilities();

// The limits the bridge keeps for a body limit: requests up to it, replies up to 64 KiB, units up to
// what the upload custody store takes (the smaller of the body limit and 64 MiB), and the idempotent
// replay of a repeated submit.
AppHelperPrintSubmissionContract::Limits limits(std::int64_t maximumRequestBytes);

// The bridge's hello: protocol 1, minors 0 to 1, the component version, the five capabilities, none
// required, limits(maximumRequestBytes).
AppHelperPrintSubmissionContract::ProtocolHello hello(std::string componentVersion, std::int64_t maximumRequestBytes);

// The cap of a JSON unit request: the smaller of messageByteCap and the body limit.
std::int64_t maximumMessageBytes(std::int64_t maximumRequestBytes);

// The body decoded as Message (ValidateUnitRequest, SubmitUnitRequest, StatusRequest or CancelRequest).
// Throws requestTooLarge for a body over maximumMessageBytes, invalidRequest when it does not decode
// (an empty body included).
template <class Message>
Message decode(const HTTPRequest& request, std::int64_t maximumRequestBytes);

// The route bodies behind the five callbacks. validate also runs the request's contract check; upload
// reads the metadata header (standard padded base64 of the metadata's JSON) and hands the metadata and
// the body, read in place, to the custody store; submit, status and cancel check the schema version
// and identity, submit also the byte count (0 to the unit limit), digest and upload reference, and
// cancel the remote reference.
AppHelperPrintSubmissionContract::ValidationResponse validate(const HTTPRequest& request, const Coordinator& coordinator,
                                                              std::int64_t maximumRequestBytes);
AppHelperPrintSubmissionContract::UploadUnitResponse upload(const HTTPRequest& request, const Coordinator& coordinator);
AppHelperPrintSubmissionContract::SubmissionResponse submit(const HTTPRequest& request, const Coordinator& coordinator,
                                                            std::int64_t maximumRequestBytes);
AppHelperPrintSubmissionContract::StatusResponse status(const HTTPRequest& request, const Coordinator& coordinator,
                                                        std::int64_t maximumRequestBytes);
AppHelperPrintSubmissionContract::CancellationResponse cancel(const HTTPRequest& request, const Coordinator& coordinator,
                                                              std::int64_t maximumRequestBytes);

// The router's interop dependency: the five callbacks over the coordinator that coordinator() gives on
// each call (it throws when there is none, for example once the service is gone), and the body limit.
BridgeAPIRequestRouterDependencies::PrintTaskInterop routerDependency(
    std::function<std::shared_ptr<const Coordinator>()> coordinator, std::int64_t maximumRequestBytes);

} // namespace zephrin::BridgeAPIPrintTaskInterop
