// The print application's side of the print-task protocol: an execution ticket read as the print
// application's ticket intent (a PDF unit placed on the page canvas, never physically scaled), its
// validation through the print application, and the CUPS options its resolution gives. The interop
// coordinator reaches these through callbacks that the service binds. Stateless; safe from any thread
// when the components it is handed are.
#pragma once

#include "ZephrinBridgeShared/Interop/ExecutionTicket.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketResolver.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationService.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

// CUPS option name to value.
using BridgePrintTaskOptions = std::map<std::string, std::string>;

// The print application's verdict on a unit's ticket.
struct BridgePrintTaskTicketValidation {
    bool accepted = false;
    // The validation's reason code when it has one.
    std::vector<std::string> reasons;
    std::chrono::system_clock::time_point validUntil;

    friend bool operator==(const BridgePrintTaskTicketValidation&, const BridgePrintTaskTicketValidation&) = default;
};

namespace BridgePrintTaskTicketing {

// The configuration version of every print-task ticket.
inline constexpr std::string_view configVersion = "print-task-v1";

// What the service's validation and resolution callbacks fail with (BridgeError commandFailed) once
// the service that binds them is gone; validation reports it as a failed ticket validation.
inline constexpr std::string_view validationServiceStoppedMessage = "VadivOzuv Erorav 验证服务已停止。";
inline constexpr std::string_view executionServiceStoppedMessage = "VadivOzuv Erorav 执行服务已停止。";

// The ticket intent of a unit: the ticket's queue, paper, quality, copies and borderless wish, no
// physical page scaling, the page canvas, "application/pdf", the overrides, the submission identifier
// and configVersion. Orientation and colour are not part of it.
PrintApplicationTicketIntent intent(const AppHelperPrintSubmissionContract::ExecutionTicket& ticket,
                                    const BridgePrintTaskOptions& overrides, std::optional<std::string> submissionID);

// Validates the unit's ticket through the print application: accepted is its can-submit verdict,
// reasons its reason code, validUntil its expiry. Throws what the print application throws (the
// readiness gate, an override the queue cannot honour, copies beyond the limit, CUPS's refusal).
BridgePrintTaskTicketValidation validate(const PrintApplicationServing& application,
                                         const AppHelperPrintSubmissionContract::ExecutionTicket& ticket,
                                         const BridgePrintTaskOptions& overrides, const std::string& submissionID);

// The CUPS options of the unit's ticket on its queue's current capability snapshot, overrides applied
// through the same rules as every other ticket. Throws PrintApplicationError: cupsValidateJobFailed
// for copies beyond what the CUPS client accepts (before anything is resolved), validationMismatch for
// an override the queue or the CUPS safety gate would refuse.
BridgePrintTaskOptions resolveOptions(const BridgeTicketResolver& resolver, const AppHelperPrintSubmissionContract::ExecutionTicket& ticket,
                                      const BridgePrintTaskOptions& overrides);

} // namespace BridgePrintTaskTicketing

} // namespace zephrin
