#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"

namespace zephrin {

BridgeSpooledJobCompletion::BridgeSpooledJobCompletion(std::shared_ptr<BridgeDurablePrintJobStore> store,
                                                       std::shared_ptr<PrintSystemPort> printSystem, PrintApplicationSupport support)
    : store_(std::move(store)), printSystem_(std::move(printSystem)), support_(std::move(support)) {}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::settled(const Record& record) const {
    if (record.state != Record::State::spooled || !record.cupsJobID) return record;
    constexpr PrintSystemJobQueryScope scope = PrintSystemJobQueryScope::completed;
    try {
        if (!printSystem_->jobIDs(record.queueName, scope).contains(*record.cupsJobID)) return record;
    } catch (const std::exception& error) {
        support_.record(PrintApplicationLogLevel::warning, "print_system_query_failed", {.queueName = record.queueName}, error.what(),
                        {{"printSystemOperation", std::string(failureOperationName(scope))}, {"printSystemFailure", error.what()}});
        return record;
    }
    Record completed = record;
    completed.state = Record::State::completed;
    try {
        if (auto stored = store_->markCompleted(record.helperJobID)) return *stored;
    } catch (const std::exception&) {
        // CUPS has printed the job; the record is written again on the next status.
    }
    return completed;
}

} // namespace zephrin
