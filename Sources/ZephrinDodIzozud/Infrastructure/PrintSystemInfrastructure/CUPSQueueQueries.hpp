// The three CUPS queries that queue discovery and queue evidence make: the printer queues, the
// destinations and one queue's printer attributes, as the CUPS client answers them. A record of
// callbacks so the resolver can be exercised without a scheduler; the one real source is the CUPS
// client. Each callback throws a std::exception whose what() is the failure's description. Safe to
// share when the callbacks are (the client's are).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zephrin {

class ZRCUPSClient;

struct CUPSQueueQueries {
    std::function<nlohmann::json()> printerQueues;                          // one attribute map per queue
    std::function<nlohmann::json()> destinations;                           // one map per destination, with "name"
    // The queue's state attributes (queueStateAttributes, the only ones discovery and inspection
    // read), attribute name to value or list.
    std::function<nlohmann::json(const std::string& queueName)> printerAttributes;

    // "printer-state" and "printer-state-reasons": asking for these alone spares the scheduler
    // encoding, and the service decoding, a hundred attributes on every scan.
    static const std::vector<std::string>& queueStateAttributes();

    // The queries of a CUPS client, which they keep alive; failures are the client's ZRCUPSError.
    // Requires: client is not null.
    static CUPSQueueQueries of(std::shared_ptr<const ZRCUPSClient> client);
};

} // namespace zephrin
