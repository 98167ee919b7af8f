// How the print application reads a queue's PPD: the localized labels of its options and choices, and
// the borderless scaling factor of each page size. A record of callbacks so tests can hand in fixed
// answers; the one real reader is BridgePPDLocalization. Each callback answers the empty value when
// the PPD cannot be read and never throws. Safe to share when the callbacks are.
#pragma once

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PPDLocalizedLabels.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/PPDPageSizeMetadata.hpp"

#include <functional>
#include <string>

namespace zephrin {

struct PrintQueuePPDReader {
    // The labels in the configured preferred languages.
    std::function<PPDLocalizedLabels(const std::string& queueName)> labels;
    std::function<PPDPageSizeMetadata(const std::string& queueName)> pageSizeMetadata;

    // Reads the scheduler's copy of the queue's PPD anew on every call.
    static PrintQueuePPDReader system();
};

} // namespace zephrin
