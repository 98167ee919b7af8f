// The job status and cancel use cases behind "/jobs/status" and "/jobs/cancel". A job is either a
// durable job of an accepted image bundle (its helper job identifier), answered from its record until
// CUPS has it, or a CUPS job (its decimal identifier), answered from the queue's CUPS job lists, the
// queue's inspection, the job's CUPS progress and the job tracker, which the status also keeps up to
// date. cupsJobStatus is the CUPS side alone, for any caller that knows a job's CUPS identifier. A
// spooled durable job is first settled against CUPS's completed jobs by BridgeSpooledJobCompletion,
// the one settlement that the print-task status shares. A CUPS job is the asked one only when its
// number and, where the bridge named it, its tagged name both match: after CUPS lost its jobs a number
// may name another job, whose state is never the asked job's. A job CUPS cancelled reads failed and
// cancelled; one it aborted, or stopped for the job or its document, reads failed with CUPS's own text;
// none of them reads completed. An accepted job whose record could not be read is answered from CUPS.
//
// Status never fails because CUPS cannot be asked: an unreadable job list counts as empty and
// unreadable progress as none, each reported as a warning event. Cancel refuses every job the service
// cannot prove it submitted, and never changes a job that already completed or failed.
//
// Holds only shared components; safe from any thread. No lock is held across a CUPS call, an
// inspection or an event.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobStatusSnapshot.hpp"
#include "ZephrinBridgeCore/PrintSystem/PrintSystemPort.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeDurablePrintJobWorker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobTracker.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeSpooledJobCompletion.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationCommands.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRuntime.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationSupport.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQueueMonitor.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeDurablePrintJobStore.hpp"

#include <memory>
#include <optional>
#include <string>

namespace zephrin {

class BridgeJobStatusService {
public:
    struct Components {
        std::shared_ptr<BridgeDurablePrintJobStore> durableJobStore;
        std::shared_ptr<BridgeDurablePrintJobWorker> durableJobWorker;
        std::shared_ptr<PrintSystemPort> printSystem;
        std::shared_ptr<const PrintQueueMonitor> monitor;
        std::shared_ptr<BridgeJobTracker> jobTracker;
    };

    // Requires: every component is not null.
    BridgeJobStatusService(Components components, PrintApplicationRuntime runtime, PrintApplicationSupport support);

    // The job's status. Throws PrintApplicationError missingJobOwnership for a durable job of another
    // queue; nothing else.
    BridgeJobStatusSnapshot jobStatus(const PrintJobStatusQuery& query) const;

    // Cancels the job and answers its state afterwards: failed once cancelled (as its status reports
    // it), or completed or failed when it had already ended, in which case nothing is changed, in the
    // tracker, the durable record or CUPS. Throws PrintApplicationError missingJobOwnership,
    // invalidJobID or commandFailed (CUPS refused), or the durable store's write error.
    BridgeJobState cancelJob(const PrintJobCancellationCommand& command) const;

    // The status of CUPS job jobID on the queue by the CUPS rules (with their tracker updates).
    BridgeJobStatusSnapshot cupsJobStatus(const std::string& queueName, const std::string& jobID) const;

    // The status of a durable job from its record; a spooled job's from CUPS, its record marked
    // completed once CUPS lists its job (number and name) as completed, never on the tracker's memory
    // alone.
    BridgeJobStatusSnapshot durableJobStatus(const BridgeDurablePrintJobRecord& record) const;

    // The CUPS progress of the job in state; none, with a "print_system_progress_failed" event, when
    // CUPS cannot be asked.
    std::optional<PrintSystemJobProgressSnapshot> jobProgressSnapshot(const std::string& jobID, BridgeJobState state,
                                                                      const std::optional<TrackedBridgeJob>& trackedJob) const;

private:
    // The status of a job without a durable record: a CUPS job by the CUPS rules; an accepted job whose
    // record could not be read by the CUPS job of its submission, else as a job nobody tracks.
    BridgeJobStatusSnapshot statusWithoutRecord(const std::string& queueName, const std::string& jobID) const;
    // Which CUPS job the asker means: the job name that CUPS's job of the number must carry (any when
    // none), and whether only CUPS's own listing of it as printed may read completed.
    struct CUPSJobClaim {
        std::optional<std::string> jobName;
        bool completesOnlyWhenListed = false;
    };
    // The CUPS rules with the tracked job given, telling the tracker the row's update when asked to.
    BridgeJobStatusSnapshot cupsJobStatus(const std::string& queueName, const std::string& jobID,
                                          const std::optional<TrackedBridgeJob>& tracked, bool updatesTracker,
                                          const CUPSJobClaim& claim) const;
    // Cancels a durable job of the requested queue.
    BridgeJobState cancelDurableJob(const BridgeDurablePrintJobRecord& record) const;
    // Cancels a CUPS job that the tracker knows the service submitted.
    BridgeJobState cancelCUPSJob(const std::string& queueName, const std::string& jobID) const;
    // Records a cancellation event with its audit event.
    void recordCancellation(std::string_view name, PrintApplicationAuditEventName audit, const std::string& queueName,
                            const std::string& jobID) const;

    const Components components_;
    const PrintApplicationRuntime runtime_;
    const PrintApplicationSupport support_;
    const BridgeSpooledJobCompletion completion_;
};

} // namespace zephrin
