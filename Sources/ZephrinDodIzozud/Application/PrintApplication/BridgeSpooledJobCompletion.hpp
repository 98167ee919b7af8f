// Settles a durable job that CUPS holds: once CUPS lists the record's job among the queue's printed
// jobs (a job it cancelled or aborted is not one), the durable record moves to completed. CUPS's job is
// the record's only when both its number and its tagged name are the record's: a scheduler that lost
// its jobs numbers new ones afresh, and another job's completion must never complete the record. Job
// status asks here on both roads (an image bundle's job and a print-task unit), so a printed job reads
// completed everywhere, stops being asked about, and stops showing in the printer list. The print-task
// status, and the periodic scan for the print-task jobs nobody asks about, also learn here of a job
// CUPS will not print, its queue's removal among them; a record ended for good lets the unit's folder go.
//
// Holds only shared components; safe from any thread. No lock is held while CUPS is asked. Never
// fails: an unreadable job list leaves the record as it is, with a "print_system_query_failed" warning.
#pragma once

#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <memory>

namespace zephrin {

class BridgeSpooledJobCompletion {
public:
    using Record = BridgeDurablePrintJobRecord;

    // Requires: every pointer is not null.
    BridgeSpooledJobCompletion(std::shared_ptr<BridgeDurablePrintJobStore> store, std::shared_ptr<PrintSystemPort> printSystem,
                               std::shared_ptr<BridgeJobTracker> jobTracker, std::shared_ptr<const PrintQueueMonitor> monitor,
                               PrintApplicationSupport support);

    // The record as CUPS now knows it. A spooled record with a CUPS job identifier whose job (that
    // number and the record's job name) CUPS lists as printed on the record's queue is completed (see
    // complete) and answered so; any other record is answered unchanged without asking CUPS.
    Record settled(const Record& record) const;

    // The record as CUPS now knows it, also when CUPS ended its job without printing it: settled
    // first; then a record still spooled whose job (number and name) CUPS cancelled, or whose queue
    // CUPS no longer has, reads canceled, and one CUPS aborted or stopped for its document reads failed
    // with CUPS's text as its failure message; its tracked entries end failed. A job CUPS cancelled or
    // aborted, or removed with its queue, is over for good, so the store keeps that end (when the write
    // fails, CUPS is asked again next time); one it stopped may still be released there, so its record
    // stays spooled. For the print-task roads, whose phases can tell it; costs at most two job-list
    // queries.
    Record outcome(const Record& record) const;
    // The same, reading CUPS's lists of the record's queue from lists, which the caller may share among
    // the queue's jobs. Requires: lists is of the record's queue.
    Record outcome(const Record& record, PrintSystemJobLists& lists) const;

    // Marks the record completed in the store and answers it so (also when that write fails: CUPS has
    // printed it, and the next status asks again), its tracked entries ended completed.
    Record complete(const Record& record) const;

    // The record's tracked entries (its acceptance and its hand-over to CUPS) that are still active end
    // in state (completed or failed); when one did, the queue's cached printing is checked live before
    // it refuses anyone, so the printer list stops showing the job.
    void endTrackedEntries(const Record& record, BridgeJobState state) const;

private:
    // settled, reading CUPS's printed jobs from lists.
    Record settled(const Record& record, PrintSystemJobLists& lists) const;
    // The record ended as CUPS ended its job without printing it, stored when that end is for good;
    // its tracked entries end failed.
    Record endedUnprinted(const Record& record, const PrintSystemJob& job, bool forGood) const;

    std::shared_ptr<BridgeDurablePrintJobStore> store_;
    std::shared_ptr<PrintSystemPort> printSystem_;
    std::shared_ptr<BridgeJobTracker> jobTracker_;
    std::shared_ptr<const PrintQueueMonitor> monitor_;
    PrintApplicationSupport support_;
};

} // namespace zephrin
