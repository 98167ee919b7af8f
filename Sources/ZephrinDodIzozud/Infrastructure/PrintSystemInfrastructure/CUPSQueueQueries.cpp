/*
 * Builds the query record from a CUPS client; each callback captures the shared pointer, so the
 * client lives as long as any copy of the record.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueQueries.hpp"

#include "ZephrinCUPSKit/ZRCUPSClient.hpp"

namespace zephrin {

const std::vector<std::string>& CUPSQueueQueries::queueStateAttributes() {
    // Built once, on the first call, and then shared by every attribute request.
    static const std::vector<std::string> names{"printer-state", "printer-state-reasons"};
    return names;
}

CUPSQueueQueries CUPSQueueQueries::of(std::shared_ptr<const ZRCUPSClient> client) {
    return {
        [client] { return client->printerQueues(); },
        [client] { return client->destinations(); },
        [client](const std::string& queueName) { return client->printerAttributes(queueName, queueStateAttributes()); },
    };
}

} // namespace zephrin
