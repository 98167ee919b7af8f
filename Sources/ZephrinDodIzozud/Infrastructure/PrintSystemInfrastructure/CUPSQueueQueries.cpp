#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSQueueQueries.hpp"

#include "ZephrinCUPSKit/ZRCUPSClient.hpp"

namespace zephrin {

CUPSQueueQueries CUPSQueueQueries::of(std::shared_ptr<const ZRCUPSClient> client) {
    return {
        [client] { return client->printerQueues(); },
        [client] { return client->destinations(); },
        [client](const std::string& queueName) { return client->printerAttributes(queueName); },
    };
}

} // namespace zephrin
