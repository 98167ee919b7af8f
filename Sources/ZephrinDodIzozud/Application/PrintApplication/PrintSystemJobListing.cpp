#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"

#include "ZephrinBridgeShared/Support/ExceptionText.hpp"

namespace zephrin {

std::optional<std::set<std::string>> listedPrintSystemJobIDs(PrintSystemPort& printSystem, const PrintApplicationSupport& support,
                                                             const std::string& queueName, PrintSystemJobQueryScope scope) {
    try {
        return printSystem.jobIDs(queueName, scope);
    } catch (...) {
        const std::string description = currentExceptionDescription();
        support.record(PrintApplicationLogLevel::warning, "print_system_query_failed", {.queueName = queueName}, description,
                       {{"printSystemOperation", std::string(failureOperationName(scope))}, {"printSystemFailure", description}});
        return std::nullopt;
    }
}

} // namespace zephrin
