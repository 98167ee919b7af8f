// The image-bundle submission road over the private scheduler, wired as the service wires it: a PWG
// raster queue whose device is the loopback virtual printer (so the readiness gate sees a present
// printer through a TCP probe of its endpoint), the durable store, worker and tracker in a temporary
// folder, and the submission and job status use cases. The scheduler test and bench/submit use it.
// Header-only; one road per thread of use (the worker runs on its own serial queue).
#pragma once

#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeImageBundleSubmissionService.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobStatusService.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/CUPSPrintSystemAdapter.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedBridgeJobTrackingStore.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/FileBackedPrinterUsageStore.hpp"
#include "FakeTool.hpp"
#include "ImageBundleTestRequests.hpp"
#include "RecordingInfrastructureSupport.hpp"
#include "RecordingPrintApplicationSupport.hpp"
#include "Support/PrintTestDocuments.hpp"
#include "Support/PrivateCupsd.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/VirtualPrinter.hpp"

#include <cups/cups.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zephrin::testing {

// Member order matters, because default member initializers run in declaration order. queue comes
// before queues, printer before every use of deviceURI(), folder before every lambda that builds
// paths from it, and shaper before the snapshots lambda calls it. Reordering members would read
// them before they are constructed.
struct ImageBundleSchedulerRoad {
    VirtualPrinter printer;
    std::string queue;
    TemporaryDirectory folder;
    RecordingPrintApplicationSupport recording;
    RecordingInfrastructureSupport infrastructure;
    FakeTool lpinfo{"lpinfo", "-v"};
    ZRCUPSRateLimiter limiter;
    // client and port are shared, and the evidence adapter, ticket shaper, worker and status
    // service all reach CUPS through them.
    std::shared_ptr<ZRCUPSClient> client = std::make_shared<ZRCUPSClient>(limiter);
    std::shared_ptr<CUPSPrintSystemAdapter> port = std::make_shared<CUPSPrintSystemAdapter>(client, nullptr);
    PrintApplicationRuntime runtime = PrintApplicationRuntime::system();
    // queue has already been set by the constructor's member initializer here, so the directory
    // and cached state both name the road's queue.
    std::vector<BridgeQueue> queues{{queue, "Loopback", "Generic PWG", printer.deviceURI()}};
    std::shared_ptr<BridgeQueueDirectory> directory = std::make_shared<BridgeQueueDirectory>(queues);
    std::shared_ptr<CachedBridgeState> cachedState = std::make_shared<CachedBridgeState>(queues);
    PhysicalPrinterEvidenceScanBudget budget;
    // The fake lpinfo accepts only "-v" and prints nothing until a test calls prints(), so
    // availability checks run without the system tool.
    std::shared_ptr<CUPSQueueEvidenceAdapter> evidence = std::make_shared<CUPSQueueEvidenceAdapter>(
        CUPSQueueQueries::of(client),
        PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker(budget, infrastructure.support, std::make_shared<QueueAvailabilityCache>(),
                                                                  lpinfo.path(), systemMonotonicClock()),
                                         BonjourPrinterDiscovery({}, 0), budget, infrastructure.support),
        infrastructure.support);
    // One serial queue feeds both the monitor and the worker; tests drain it with runAndWait to
    // let scheduled hand-overs finish.
    std::shared_ptr<SerialQueue> serialQueue = std::make_shared<SerialQueue>("Zephrin.Test");
    std::shared_ptr<PrintQueueMonitor> monitor =
        std::make_shared<PrintQueueMonitor>(directory, cachedState, PrintQueueEvidencePort::of(evidence), PrintApplicationQueueRefreshPort{},
                                            serialQueue, runtime.now, recording.support());
    std::shared_ptr<BridgeTicketShaper> shaper = std::make_shared<BridgeTicketShaper>(port, PrintQueuePPDReader::system(), recording.support());
    std::shared_ptr<BridgeTicketValidationCache> validations = std::make_shared<BridgeTicketValidationCache>();
    // The lambda captures this and calls shaper lazily, so it is only safe while the road lives.
    std::shared_ptr<BridgeQualityCapabilitySnapshotCache> snapshots = std::make_shared<BridgeQualityCapabilitySnapshotCache>(
        runtime.now, [this](const std::string& name) { return shaper->cupsOptionDefinitions(name); }, validations);
    std::shared_ptr<BridgeTicketResolver> resolver = std::make_shared<BridgeTicketResolver>(
        BridgeTicketResolver::Components{directory, monitor, snapshots, validations, shaper, port}, 9, runtime, recording.support());
    std::shared_ptr<BridgeJobTracker> tracker = std::make_shared<BridgeJobTracker>(
        std::make_shared<FileBackedBridgeJobTrackingStore>(folder.path() / "recent-jobs.json"), BridgeJobVisibilityPolicy::service(),
        runtime.now);
    std::shared_ptr<BridgeDurablePrintJobStore> durableStore =
        std::make_shared<BridgeDurablePrintJobStore>([this] { return folder.path() / "jobs"; }, runtime.now);
    std::shared_ptr<BridgeDurablePrintJobWorker> worker = std::make_shared<BridgeDurablePrintJobWorker>(durableStore, port, tracker, serialQueue);
    std::shared_ptr<BridgeImageBundleSubmissionInput> input =
        std::make_shared<BridgeImageBundleSubmissionInput>([](const std::optional<std::string>&) {}, 64 << 20, 9);
    BridgeImageBundleSubmissionService submissions{
        {directory, monitor, resolver, snapshots, input,
         std::make_shared<PrintSubmissionStagingStore>(runtime.now, runtime.makeID, [this] { return folder.path() / "jobs"; },
                                                       [this] { return folder.path() / "tmp"; }),
         durableStore, worker, tracker, std::make_shared<FileBackedPrinterUsageStore>(folder.path() / "printer-usage.json"), cachedState},
        "helper-id-1",
        runtime,
        recording.support()};
    BridgeJobStatusService statuses{{durableStore, worker, port, monitor, tracker}, runtime, recording.support()};

    // The queue is added to the shared private scheduler with the PWG raster PPD and the virtual
    // printer's URI. cupsSetServer(nullptr) then resets libcups to its default server choice, so
    // later calls on this thread look the server up again.
    explicit ImageBundleSchedulerRoad(std::string queueName = "Zephrin_Submit_Loopback") : queue(std::move(queueName)) {
        PrivateCupsd::shared().addQueue(queue, {"-m", "drv:///cupsfilters.drv/pwgrast.ppd"}, printer.deviceURI());
        cupsSetServer(nullptr);
    }

    // The request of a bundle of the pages for the queue, validated first as the phone does (its own
    // request, before the bundle is sent).
    PrintApplicationRequestEnvelope validatedRequest(const std::vector<std::string>& pages, const std::string& submissionID) {
        // The request's own headers name "Office"; the lines below replace that queue and add the
        // ticket fields.
        const ImageBundleRequest request(pages);
        std::map<std::string, std::string> headers = request.headers();
        headers["x-zephrin-queue"] = queue;
        headers["x-zephrin-submission-id"] = submissionID;
        headers["x-zephrin-paper-size"] = "fourBySix";
        headers["x-zephrin-paper-type"] = "plain";
        headers["x-zephrin-print-quality"] = "standard";
        headers["x-zephrin-job-name"] = "Loopback photos";
        // Validation uses only the headers, with an empty body, so it must run after every ticket
        // header is set. Changing a header afterwards would leave the three hashes describing a
        // different ticket.
        const BridgeTicketValidation validation = resolver->validateTicket({input->printTicketIntent({headers, HTTPBody()})});
        headers["x-zephrin-validation-id"] = validation.validationID;
        headers["x-zephrin-requested-ticket-hash"] = validation.requestedTicketHash;
        headers["x-zephrin-resolved-ticket-hash"] = validation.resolvedTicketHash;
        return {headers, HTTPBody(request.body())};
    }

    // A bundle of two small JPEG pages for the queue, validated first.
    PrintImageBundleSubmissionCommand twoPageCommand(const std::string& submissionID) {
        std::vector<std::string> pages;
        // Each call overwrites first.jpg and second.jpg in folder, then sends the bytes read back
        // from them.
        for (const std::string name : {"first.jpg", "second.jpg"}) {
            writeTestJPEG(folder.path() / name);
            pages.push_back(readFile(folder.path() / name));
        }
        return input->makeImageBundleSubmissionCommand(validatedRequest(pages, submissionID));
    }

    // The job's status once it is no longer queued or printing, or the last one seen when limit passes.
    BridgeJobStatusSnapshot settledStatus(const std::string& jobID, std::chrono::seconds limit = std::chrono::seconds(120)) {
        // Polls every 200 ms, so the default 120 s limit allows about 600 checks. A job still
        // queued or printing at the deadline is returned as it stands.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        BridgeJobStatusSnapshot status = statuses.jobStatus({queue, jobID});
        while ((status.state == BridgeJobState::queued || status.state == BridgeJobState::printing) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            status = statuses.jobStatus({queue, jobID});
        }
        return status;
    }
};

} // namespace zephrin::testing
