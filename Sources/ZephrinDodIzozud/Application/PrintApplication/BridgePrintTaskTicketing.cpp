/*
 * Reads an execution ticket as a print application ticket intent and hands that intent either to
 * the print application's validation or to the ticket resolver. Both validate and resolveOptions
 * build their intent through intent; only validate passes a submission identifier. Scaling,
 * placement, document format and config version are fixed, so every unit is treated as a PDF on
 * the page canvas.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgePrintTaskTicketing.hpp"

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContentPlacement.hpp"
#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"

namespace zephrin::BridgePrintTaskTicketing {

PrintApplicationTicketIntent intent(const AppHelperPrintSubmissionContract::ExecutionTicket& ticket, const BridgePrintTaskOptions& overrides,
                                    std::optional<std::string> submissionID) {
    PrintApplicationTicketIntent intent;
    intent.queueName = ticket.queueReference;
    intent.paperSize = ticket.paperSize;
    intent.paperType = ticket.paperType;
    intent.printQuality = ticket.printQuality;
    intent.copies = ticket.copies;
    intent.usesBorderlessMedia = ticket.usesBorderlessMedia;
    // These fixed fields do not depend on the ticket, so two tickets that differ only in fields
    // absent here give the same intent.
    intent.requiresPhysicalPageScaling = false;
    intent.contentPlacement = std::string(BridgeImageBundleContentPlacement::pageCanvas);
    intent.documentFormat = std::string(AppHelperPrintSubmissionContract::pdfMediaType);
    intent.optionOverrides = overrides;
    intent.submissionID = std::move(submissionID);
    intent.configVersion = std::string(configVersion);
    return intent;
}

BridgePrintTaskTicketValidation validate(const PrintApplicationServing& application,
                                         const AppHelperPrintSubmissionContract::ExecutionTicket& ticket,
                                         const BridgePrintTaskOptions& overrides, const std::string& submissionID) {
    const BridgeTicketValidation validation = application.validateTicket({intent(ticket, overrides, submissionID)});
    // The reason list starts empty and gets at most one entry, since the validation carries an
    // optional single reason code.
    BridgePrintTaskTicketValidation verdict{validation.canSubmit, {}, validation.expiresAt};
    if (validation.reasonCode) verdict.reasons.push_back(*validation.reasonCode);
    return verdict;
}

BridgePrintTaskOptions resolveOptions(const BridgeTicketResolver& resolver, const AppHelperPrintSubmissionContract::ExecutionTicket& ticket,
                                      const BridgePrintTaskOptions& overrides) {
    // Copies are checked before resolving, so a ticket with too many copies throws without
    // touching the capability snapshot.
    resolver.requireCopiesWithinLimit(ticket.copies);
    // No submission identifier is passed, because resolution only needs the options and not the
    // validation record.
    const BridgeTicketResolution resolution = resolver.resolveTicket(intent(ticket, overrides, std::nullopt));
    // Only the adjusted ticket's options are kept, converted into the CUPS option-name-to-value
    // map.
    return BridgeCUPSOptionMapper::optionMap(resolution.adjustedTicket.options);
}

} // namespace zephrin::BridgePrintTaskTicketing
