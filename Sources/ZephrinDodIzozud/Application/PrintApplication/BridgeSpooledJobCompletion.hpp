// Settles a durable job that CUPS holds: once CUPS lists the job among the queue's printed jobs (a job
// it cancelled or aborted is not one), the durable record moves to completed. Job status asks here on both roads (an image bundle's job and a
// print-task unit), so a printed job reads completed everywhere and stops being asked about.
//
// Holds only shared components; safe from any thread. No lock is held while CUPS is asked. Never
// fails: an unreadable job list leaves the record as it is, with a "print_system_query_failed" warning.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <memory>

namespace zephrin {

class BridgeSpooledJobCompletion {
public:
    using Record = BridgeDurablePrintJobRecord;

    // Requires: store and printSystem are not null.
    BridgeSpooledJobCompletion(std::shared_ptr<BridgeDurablePrintJobStore> store, std::shared_ptr<PrintSystemPort> printSystem,
                               PrintApplicationSupport support);

    // The record as CUPS now knows it. A spooled record with a CUPS job identifier that CUPS lists as
    // printed (the completed scope) on the record's queue is marked completed in the store and answered so (also when that
    // write fails: CUPS has printed it, and the next status asks again); any other record is answered
    // unchanged without asking CUPS.
    Record settled(const Record& record) const;

private:
    std::shared_ptr<BridgeDurablePrintJobStore> store_;
    std::shared_ptr<PrintSystemPort> printSystem_;
    PrintApplicationSupport support_;
};

} // namespace zephrin
