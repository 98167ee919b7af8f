// One image-bundle submission as the pipeline carries it: the bundle read from the request (its
// manifest and the page files staged for it), and the prepared submission with the command, its staging
// folder, the resolved and applied tickets and the confirmed validation claim. Plain values; the page
// files live in the staging folder, whose lifetime the pipeline governs.
#pragma once

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleManifest.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeAppliedPrintTicket.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidation.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationCommands.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/ResolvedBridgePrintTicket.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zephrin {

struct BridgeImageBundlePayload {
    BridgeImageBundleManifest manifest;
    // One per manifest page in ascending page index order: page-1.jpg (or .pdf), page-2.jpg, ...
    std::vector<std::filesystem::path> pageFileURLs;
    std::int64_t payloadBytes = 0;      // the manifest's total byte count
    std::string payloadFingerprint;     // the manifest's fingerprint
};

struct BridgeImageBundleSubmissionContext {
    PrintImageBundleSubmissionCommand command;
    std::filesystem::path stagingDirectory;
    bool shouldRemoveStagingDirectory = false;   // a dry run's folder goes when the submission ends
    BridgeImageBundlePayload payload;
    ResolvedBridgePrintTicket resolvedTicket;
    BridgeAppliedPrintTicket appliedTicket;
    BridgeSubmissionValidation validation;
};

} // namespace zephrin
