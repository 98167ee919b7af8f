// Ends the tracked jobs that CUPS is done with, for the periodic scan: a job of the bridge's that CUPS
// printed, cancelled, aborted or stopped for its document stops counting as active at once, so the
// printer list stops showing its queue printing, whichever road printed the job and whether or not a
// phone still asks about it. A job is the bridge's CUPS job only by its number and its tagged name
// together; every entry of the queue under that name (the job's acceptance and its hand-over to CUPS)
// ends with it.
//
// Holds only shared components; safe from any thread. No lock is held while CUPS is asked. Never
// fails: a job list that cannot be read leaves the queue's entries as they are, with a
// "print_system_query_failed" warning.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"

#include <memory>

namespace zephrin {

class BridgeEndedJobSettlement {
public:
    // Requires: tracker and printSystem are not null.
    BridgeEndedJobSettlement(std::shared_ptr<BridgeJobTracker> tracker, std::shared_ptr<PrintSystemPort> printSystem,
                             PrintApplicationSupport support);

    // Asks CUPS once per queue about the visible tracked jobs it handed a number: printed ones end
    // completed, cancelled, aborted and refused ones failed (observed in CUPS both ways).
    void settleEndedJobs() const;

private:
    std::shared_ptr<BridgeJobTracker> tracker_;
    std::shared_ptr<PrintSystemPort> printSystem_;
    PrintApplicationSupport support_;
};

} // namespace zephrin
