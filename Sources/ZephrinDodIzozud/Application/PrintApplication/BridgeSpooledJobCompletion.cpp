#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"

#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"

namespace zephrin {

BridgeSpooledJobCompletion::BridgeSpooledJobCompletion(std::shared_ptr<BridgeDurablePrintJobStore> store,
                                                       std::shared_ptr<PrintSystemPort> printSystem, PrintApplicationSupport support)
    : store_(std::move(store)), printSystem_(std::move(printSystem)), support_(std::move(support)) {}

BridgeSpooledJobCompletion::Record BridgeSpooledJobCompletion::settled(const Record& record) const {
    if (record.state != Record::State::spooled || !record.cupsJobID) return record;
    const std::optional<std::set<std::string>> printed =
        listedPrintSystemJobIDs(*printSystem_, support_, record.queueName, PrintSystemJobQueryScope::completed);
    if (!printed || !printed->contains(*record.cupsJobID)) return record;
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
