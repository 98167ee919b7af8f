// Reading a queue's CUPS job lists for the job status roads (a CUPS job's status and the settlement of a
// spooled durable job), with the one report of a list that cannot be read. A free function over shared
// components; safe from any thread when they are.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"

#include <optional>
#include <set>
#include <string>

namespace zephrin {

// The queue's CUPS job identifiers in scope. None when the print system cannot be asked, reported as a
// "print_system_query_failed" warning with the queue, the scope's operation and the failure's text.
// Never throws.
std::optional<std::set<std::string>> listedPrintSystemJobIDs(PrintSystemPort& printSystem, const PrintApplicationSupport& support,
                                                             const std::string& queueName, PrintSystemJobQueryScope scope);

} // namespace zephrin
