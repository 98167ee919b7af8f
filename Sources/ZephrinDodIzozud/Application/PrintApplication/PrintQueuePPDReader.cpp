/*
 * Builds the reader from two lambdas that forward each queue name to BridgePPDLocalization: one
 * for the option labels and one for the page-size metadata.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueuePPDReader.hpp"

#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"

namespace zephrin {

PrintQueuePPDReader PrintQueuePPDReader::system() {
    return PrintQueuePPDReader{
        [](const std::string& queueName) { return BridgePPDLocalization::labelsForQueue(queueName); },
        [](const std::string& queueName) { return BridgePPDLocalization::pageSizeMetadataForQueue(queueName); }};
}

} // namespace zephrin
