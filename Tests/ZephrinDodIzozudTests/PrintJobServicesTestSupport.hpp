// Every component of submission, job status and the printer list over the in-memory print system, in
// a temporary data folder, on a clock the test moves: the queues "Office" (a generic driver) and
// "Photo", both idle at the last scan; durable jobs handed to the fake by the worker when the test runs
// its executor. Also image-bundle submissions validated the way the phone does it (resolve the ticket
// first, send its hashes back). Header-only; not thread-safe to set up, safe to use from any thread.
#pragma once

#include "ZephrinDodIzozud/Application/PrintApplication/BridgeEndedJobSettlement.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobStatusService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeLocalPrinterStatusService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedPrinterUsageStore.hpp"
#include "ImageBundleTestRequests.hpp"
#include "PrintTicketTestSupport.hpp"
#include "RecordingPrintApplicationSupport.hpp"
#include "Support/FakePrintSystemPort.hpp"
#include "Support/ManualSerialExecutor.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace zephrin::testing {

// The fields are built in declaration order, so each shared component exists before the components
// that take it. The lambdas capture this, so they read the fixture's live fields, such as the
// clock, liveState and the queue list, at call time.
struct PrintJobServicesFixture {
    using TimePoint = std::chrono::system_clock::time_point;
    // The starting instant of the test clock, counted in seconds from the system_clock epoch.
    static constexpr std::chrono::seconds startSeconds{1'772'352'000};

    // The clock is kept as a tick count in an atomic so that callbacks on any thread read it
    // without a lock. now() and advance() convert to and from this count.
    std::atomic<TimePoint::rep> nowTicks{std::chrono::duration_cast<TimePoint::duration>(startSeconds).count()};
    // Backs makeID, so IDs come out as "ID-1", "ID-2" and so on, in call order.
    std::atomic<int> identifiers{0};
    TemporaryDirectory folder;
    // These device URIs match the ones the evidence port reports as present, so both queues count
    // as having a physical printer.
    std::vector<BridgeQueue> queues{{"Office", "Office", "Generic", "usb://Generic/1"}, {"Photo", "Photo Lab", "Epson", "usb://Epson/1"}};
    std::shared_ptr<FakePrintSystemPort> port = std::make_shared<FakePrintSystemPort>();
    RecordingPrintApplicationSupport recording;
    // Every service built with runtime shares this clock and counter, so advance() moves them all
    // at once.
    PrintApplicationRuntime runtime{[this] { return now(); }, [this] { return "ID-" + std::to_string(++identifiers); }};

    std::shared_ptr<BridgeQueueDirectory> directory = std::make_shared<BridgeQueueDirectory>(queues);
    std::shared_ptr<CachedBridgeState> cachedState = std::make_shared<CachedBridgeState>(queues);
    std::shared_ptr<BridgeTicketShaper> shaper = std::make_shared<BridgeTicketShaper>(
        port,
        PrintQueuePPDReader{[](const std::string&) { return PPDLocalizedLabels::empty(); },
                            [](const std::string&) { return PPDPageSizeMetadata{}; }},
        recording.support());
    std::shared_ptr<BridgeTicketValidationCache> validations = std::make_shared<BridgeTicketValidationCache>();
    // The snapshot cache fetches option definitions through shaper each time it needs them, not
    // once at construction.
    std::shared_ptr<BridgeQualityCapabilitySnapshotCache> snapshots = std::make_shared<BridgeQualityCapabilitySnapshotCache>(
        runtime.now, [this](const std::string& queue) { return shaper->cupsOptionDefinitions(queue); }, validations);
    std::shared_ptr<ManualSerialExecutor> executor = std::make_shared<ManualSerialExecutor>();
    // Counts calls to the refresh port's listing callback, that is, how many scans ran.
    int scans = 0;
    // The printer-state that CUPS reports for every queue when inspected live ("3" idle, "4" processing).
    std::string liveState = "3";
    // Counts live per-queue inspections, so a test can tell whether a call inspected a queue or
    // used the cached state.
    std::atomic<int> liveInspections{0};
    std::shared_ptr<PrintQueueMonitor> monitor = std::make_shared<PrintQueueMonitor>(
        directory, cachedState,
        PrintQueueEvidencePort{[](const std::vector<BridgeQueue>&) { return PhysicalPrinterEvidenceSnapshot{{"usb://Generic/1", "usb://Epson/1"}, {}, {}}; },
                               [](const std::vector<std::string>& uris) { return PhysicalPrinterEvidenceSnapshot{uris, {}, {}}; },
                               [this](const std::string&, bool present) {
                                   // liveState is read at each call, so a test can change it
                                   // between inspections. present is passed straight through.
                                   ++liveInspections;
                                   return std::optional(IPPPrinterStateEvidence{{"none"}, {liveState}, present});
                               }},
        PrintApplicationQueueRefreshPort{[this] {
                                             ++scans;
                                             // A scan returns the fixture's queue list, and the
                                             // next callback writes that list into the directory.
                                             // The last callback settles ended jobs; endedJobs is
                                             // declared later but is read only when a scan runs.
                                             return queues;
                                         },
                                         [this](const std::vector<BridgeQueue>& listed) { directory->replace(listed); }, [] {},
                                         [](const std::string&) {}, [this] { endedJobs->settleEndedJobs(); }},
        executor, runtime.now, recording.support());
    std::shared_ptr<BridgeTicketResolver> resolver = std::make_shared<BridgeTicketResolver>(
        BridgeTicketResolver::Components{directory, monitor, snapshots, validations, shaper, port}, 9, runtime, recording.support());

    // The tracking file lives under the temporary folder, so each fixture starts with no recent
    // jobs.
    std::shared_ptr<BridgeJobTracker> tracker = std::make_shared<BridgeJobTracker>(
        std::make_shared<FileBackedBridgeJobTrackingStore>(folder.path() / "data" / "recent-jobs.json"), BridgeJobVisibilityPolicy::service(),
        runtime.now);
    // The durable store reaches its folder through jobs(), which is data/jobs.
    std::shared_ptr<BridgeDurablePrintJobStore> durableStore =
        std::make_shared<BridgeDurablePrintJobStore>([this] { return jobs(); }, runtime.now);
    std::shared_ptr<BridgeEndedJobSettlement> endedJobs = std::make_shared<BridgeEndedJobSettlement>(
        tracker, durableStore,
        std::make_shared<BridgeSpooledJobCompletion>(durableStore, port, tracker, monitor, recording.support()), port, recording.support());
    std::shared_ptr<BridgeDurablePrintJobWorker> worker = std::make_shared<BridgeDurablePrintJobWorker>(durableStore, port, tracker, executor);
    // Staging uses the tmp folder, separate from data, and takes its IDs from makeID.
    std::shared_ptr<PrintSubmissionStagingStore> staging = std::make_shared<PrintSubmissionStagingStore>(
        runtime.now, runtime.makeID, [this] { return jobs(); }, [this] { return folder.path() / "tmp"; });
    std::shared_ptr<FileBackedPrinterUsageStore> usage = std::make_shared<FileBackedPrinterUsageStore>(folder.path() / "data" / "printer-usage.json");
    std::shared_ptr<BridgeImageBundleSubmissionInput> input =
        std::make_shared<BridgeImageBundleSubmissionInput>([](const std::optional<std::string>&) {}, 64 << 20, 9);

    // These components are the same objects that statuses and localPrinters use, so a submission
    // shows up in their answers.
    BridgeImageBundleSubmissionService submissions{{directory, monitor, resolver, snapshots, input, staging, durableStore, worker, tracker, usage,
                                                    cachedState},
                                                   "helper-id-1",
                                                   runtime,
                                                   recording.support()};
    // Job status shares the durable store, worker, port, monitor and tracker with submissions.
    BridgeJobStatusService statuses{{durableStore, worker, port, monitor, tracker}, runtime, recording.support()};
    std::shared_ptr<BridgeLocalPrinterStatusService> localPrinters = std::make_shared<BridgeLocalPrinterStatusService>(
        BridgeLocalPrinterStatusService::Components{directory, tracker, cachedState, usage, monitor, resolver, executor}, "helper-id-1");

    PrintJobServicesFixture() {
        // Each queue gets its driver option records before any ticket is resolved.
        port->setDriverOptionRecords("Office", driverOptionRecords(genericOptions()));
        port->setDriverOptionRecords("Photo", driverOptionRecords(epsonPhotoOptions()));
        // Both queues are marked idle at the starting time, as if a scan had just run.
        setQueueStatuses({{"Office", QueueStatus::idle}, {"Photo", QueueStatus::idle}});
    }

    TimePoint now() const { return TimePoint(TimePoint::duration(nowTicks.load())); }
    // For example, advance(std::chrono::seconds(30)) moves now() 30 seconds later for every
    // component at once.
    void advance(std::chrono::seconds by) { nowTicks += std::chrono::duration_cast<TimePoint::duration>(by).count(); }
    std::filesystem::path jobs() const { return folder.path() / "data" / "jobs"; }

    // A scan that just found the queues in these statuses.
    void setQueueStatuses(std::map<std::string, QueueStatus> statuses) { cachedState->update(std::move(statuses), now()); }

    // Runs the worker's queued hand-overs.
    void runWorker() { executor->runDue(); }

    // The headers of a submission of the request for the queue, with its print request and, unless
    // withoutClaim, the claim of the validation that resolve-ticket answers for that request.
    std::map<std::string, std::string> submissionHeaders(const ImageBundleRequest& request, const std::string& submissionID,
                                                         const std::string& queue = "Office", bool withoutClaim = false) const {
        // Starts from the request's own headers, then sets the print choices: 4x6 glossy at best
        // quality, two copies, named "Holiday".
        std::map<std::string, std::string> headers = request.headers();
        headers["x-zephrin-queue"] = queue;
        headers["x-zephrin-submission-id"] = submissionID;
        headers["x-zephrin-paper-size"] = "fourBySix";
        headers["x-zephrin-paper-type"] = "glossy";
        headers["x-zephrin-print-quality"] = "best";
        headers["x-zephrin-copies"] = "2";
        headers["x-zephrin-job-name"] = "Holiday";
        // Without a claim there is no validation ID and no hashes, so the submission has no
        // earlier validation to match.
        if (withoutClaim) return headers;
        // Builds the intent from these headers with an empty body, then validates it through the
        // same resolver the submission uses. The claim therefore matches exactly these print
        // choices.
        const PrintApplicationTicketIntent intent = input->printTicketIntent({headers, HTTPBody()});
        const BridgeTicketValidation validation = resolver->validateTicket({intent});
        headers["x-zephrin-validation-id"] = validation.validationID;
        headers["x-zephrin-requested-ticket-hash"] = validation.requestedTicketHash;
        headers["x-zephrin-resolved-ticket-hash"] = validation.resolvedTicketHash;
        return headers;
    }

    PrintImageBundleSubmissionCommand command(const ImageBundleRequest& request, std::map<std::string, std::string> headers) const {
        // The headers are moved in, and the body carries the request's page bytes.
        return input->makeImageBundleSubmissionCommand({std::move(headers), HTTPBody(request.body())});
    }

    PrintSubmissionResult submit(const ImageBundleRequest& request, const std::string& submissionID, const std::string& queue = "Office") {
        // Each submit validates the ticket first, then submits with that claim.
        return submissions.submitImageBundle(command(request, submissionHeaders(request, submissionID, queue)));
    }
};

// Two JPEG pages.
inline ImageBundleRequest twoPageRequest() { return ImageBundleRequest({jpegPage("first page"), jpegPage("second page")}); }

// The code of the PrintApplicationError that call throws; none when it throws none.
template <class Call>
std::optional<PrintApplicationErrorCode> printApplicationErrorOf(Call&& call) {
    try {
        call();
    } catch (const PrintApplicationError& error) {
        // Any exception other than PrintApplicationError is not caught and reaches the caller.
        return error.code();
    }
    return std::nullopt;
}

} // namespace zephrin::testing
