// Ends the jobs that CUPS is done with, for the periodic scan, whether or not a phone still asks about
// them. A tracked job of the bridge's that CUPS printed, cancelled, aborted or stopped for its document
// stops counting as active at once, so the printer list stops showing its queue printing, whichever
// road printed the job. A print-task unit's spooled record ends with its job (BridgeSpooledJobCompletion),
// so the unit's folder can go once CUPS can no longer print or cancel the job. A job is the bridge's
// CUPS job only by its number and its tagged name together; every entry of the queue under that name
// (the job's acceptance and its hand-over to CUPS) ends with it.
//
// A queue CUPS no longer has took its jobs with it: they end unprinted (a print-task record canceled)
// with one "print_system_queue_removed" line, and no later scan asks about them. A queue that only
// left the bridge's own list is not removed: CUPS's answer for the queue decides.
//
// Holds only shared components; safe from any thread. No lock is held while CUPS is asked. Never
// fails: a job list that cannot be read leaves the queue's jobs as they are, with one
// "print_system_query_failed" warning, and CUPS is not asked for that queue's other lists.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <functional>
#include <memory>
#include <string>

namespace zephrin {

class BridgeEndedJobSettlement {
public:
    // Requires: every pointer is not null.
    BridgeEndedJobSettlement(std::shared_ptr<BridgeJobTracker> tracker, std::shared_ptr<BridgeDurablePrintJobStore> durableJobs,
                             std::shared_ptr<const BridgeSpooledJobCompletion> completion, std::shared_ptr<PrintSystemPort> printSystem,
                             PrintApplicationSupport support);

    // Asks CUPS once per queue about the visible tracked jobs it handed a number and the spooled
    // print-task jobs: printed ones end completed, cancelled, aborted and refused ones and those of a
    // removed queue failed (observed in CUPS both ways); the records end as
    // BridgeSpooledJobCompletion::outcome ends them.
    void settleEndedJobs() const;

private:
    using QueueLists = std::function<PrintSystemJobLists&(const std::string& queueName)>;
    // Ends the visible tracked jobs CUPS is done with.
    void settleTrackedJobs(const QueueLists& lists) const;

    std::shared_ptr<BridgeJobTracker> tracker_;
    std::shared_ptr<BridgeDurablePrintJobStore> durableJobs_;
    std::shared_ptr<const BridgeSpooledJobCompletion> completion_;
    std::shared_ptr<PrintSystemPort> printSystem_;
    PrintApplicationSupport support_;
};

} // namespace zephrin
