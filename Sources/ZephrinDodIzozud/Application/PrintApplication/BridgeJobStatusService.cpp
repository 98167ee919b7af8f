#include "ZephrinDodIzozud/Application/PrintApplication/BridgeJobStatusService.hpp"

#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"
#include "ZephrinBridgeShared/Support/ExceptionText.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSystemJobListing.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/BridgeJobStatusPolicy.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace zephrin {

namespace {

using Record = BridgeDurablePrintJobRecord;
using State = BridgeJobState;
using Code = PrintApplicationErrorCode;

constexpr std::string_view ownershipMessage = "当前缺少Lumeko任务所有权记录，已拒绝取消 Mac 队列中的任务。";
constexpr std::string_view invalidJobIDMessage = "当前任务号无效，无法安全取消打印。";
constexpr std::string_view completedMessage = "打印机已完成当前任务。";
constexpr std::string_view durableFailureMessage = "助手后台提交失败，请在 Mac 上检查打印机后重试。";
constexpr std::chrono::seconds stalledAfter{90};
constexpr std::chrono::seconds completedAfter{6};

// How the figure of done pages falls back when CUPS reports no progress.
enum class CompletedPagesFallback { pausedPolicy, printingPolicy, zero, estimated, none };

// One row of the CUPS status rules: what is reported and what the tracker is told.
struct StatusRow {
    State state = State::unknown;
    std::string message;
    std::optional<std::string> reasonCode;
    bool recoverable = false;
    bool canAutoResume = false;
    bool observed = false;
    CompletedPagesFallback completedPages = CompletedPagesFallback::none;
    // The tracker update: the state and the observed flag (none: not looked at).
    std::optional<std::pair<State, std::optional<bool>>> trackerUpdate;
    bool queriesProgress = true;
};

PrintApplicationError ownershipRefusal() { return {Code::missingJobOwnership, std::string(ownershipMessage)}; }

// max(1, documents) x max(1, copies), held at the largest integer.
std::int64_t durableJobTotal(const Record& record) {
    const std::int64_t documents = std::max<std::int64_t>(1, static_cast<std::int64_t>(record.documents.size()));
    const std::int64_t copies = std::max<std::int64_t>(1, record.copies);
    if (copies > std::numeric_limits<std::int64_t>::max() / documents) return std::numeric_limits<std::int64_t>::max();
    return documents * copies;
}

// True for an optional "+" or "-" and decimal digits that fit 64 bits, nothing else.
bool isDecimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') return false;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

// The user text of a queue that needs attention.
std::string attentionMessage(const QueueInspection& inspection) {
    return inspection.message.value_or("打印机需要处理，请处理后会自动恢复打印。");
}

// The row that decides a CUPS job's status: A whether CUPS lists it as not completed, C as printed,
// U as ended without printing (cancelled or aborted).
StatusRow statusRow(bool active, bool completed, bool unprinted, const QueueInspection& inspection,
                    const std::optional<TrackedBridgeJob>& tracked, bool trackedIsVisible, std::chrono::system_clock::time_point now) {
    using Fallback = CompletedPagesFallback;
    const QueueStatus queue = inspection.status;
    if (tracked && tracked->lastKnownState == State::failed)
        return {State::failed, "当前打印任务已取消。", "unknown", false, false, tracked->wasObservedInCUPS, Fallback::pausedPolicy, {}};
    // A job CUPS ended without printing never reads printing or completed, whatever the queue does.
    if (unprinted)
        return {State::failed, "当前打印任务已取消。", "unknown", false, false, true, Fallback::pausedPolicy, std::pair{State::failed, true}};
    if (active && inspection.recoverable)
        return {State::paused, attentionMessage(inspection), inspection.reasonCode, true, inspection.canAutoResume, true,
                Fallback::pausedPolicy, std::pair{State::paused, true}};
    if (active && queue != QueueStatus::printing && tracked && now - tracked->submittedAt >= stalledAfter)
        return {State::paused,
                "Mac 已接收打印任务，但打印机一直没有开始执行。请检查纸张类型、纸张尺寸和打印机连接，必要时结束任务后重新提交。",
                "queue-stalled", true, true, true, Fallback::zero, std::pair{State::paused, true}};
    if (active) {
        if (queue == QueueStatus::printing)
            return {State::printing, "打印机正在执行当前任务。", std::nullopt, false, false, true, Fallback::printingPolicy,
                    std::pair{State::printing, true}};
        return {State::queued, "打印任务已进入队列，等待打印机开始执行。", std::nullopt, false, false, true, Fallback::zero,
                std::pair{State::queued, true}};
    }
    if (inspection.recoverable)
        return {State::paused, attentionMessage(inspection), inspection.reasonCode, true, inspection.canAutoResume, false,
                Fallback::pausedPolicy, std::pair{State::paused, std::nullopt}};
    if (queue == QueueStatus::offline)
        return {State::unknown, "打印机当前离线，暂时无法确认任务是否完成。", "offline", false, false, false, Fallback::pausedPolicy, {}};
    if (queue == QueueStatus::searching)
        return {State::queued, "打印机正在查找设备，任务仍在队列中等待。", "searching", false, false, false, Fallback::zero,
                std::pair{State::queued, std::nullopt}};
    if (queue == QueueStatus::printing)
        return {State::printing, "打印机仍在处理当前任务，请等待打印完成。", std::nullopt, false, false, false, Fallback::printingPolicy,
                std::pair{State::printing, std::nullopt}};
    if (queue == QueueStatus::idle && completed)
        return {State::completed, std::string(completedMessage), std::nullopt, false, false, true, Fallback::estimated,
                std::pair{State::completed, true}};
    if (tracked && trackedIsVisible)
        return {State::printing, "打印任务已发送到打印机，正在等待输出完成。", std::nullopt, false, false, false, Fallback::printingPolicy,
                std::pair{State::printing, std::nullopt}};
    if (!tracked)
        return {State::unknown, "当前暂时还拿不到更精确的队列状态，请稍后重试。", std::nullopt, false, false, false, Fallback::none, {}, false};
    if (tracked->lastKnownState == State::completed)
        return {State::completed, std::string(completedMessage), std::nullopt, false, false, false, Fallback::estimated, {}};
    if (tracked->wasObservedInCUPS && tracked->activePollCount >= 2 && queue == QueueStatus::idle &&
        now - tracked->submittedAt >= completedAfter)
        return {State::completed, std::string(completedMessage), std::nullopt, false, false, false, Fallback::estimated,
                std::pair{State::completed, std::nullopt}};
    if (tracked->lastKnownState == State::printing)
        return {State::printing, "打印机仍在处理当前任务，请等待打印完成。", std::nullopt, false, false, false, Fallback::printingPolicy, {}};
    return {State::queued, "打印任务仍在执行中，等待打印机返回完成状态。", std::nullopt, false, false, false, Fallback::zero, {}};
}

// The row of a job CUPS will not print (aborted, or stopped for the job or its document): failed, with
// CUPS's own text, since the printer is not what the user must see to.
StatusRow refusedJobRow(const PrintSystemJob& job) {
    return {State::failed, job.stateMessage.value_or(std::string(durableFailureMessage)), "printer-rejected", false, false, true,
            CompletedPagesFallback::pausedPolicy, std::pair{State::failed, true}};
}

// The name that tells the tracked job's CUPS job from another of the same number: its own when it
// carries the bridge's tag; none for a job the bridge did not name (known by its number alone).
std::optional<std::string> taggedName(const std::optional<TrackedBridgeJob>& tracked) {
    if (!tracked || !BridgeJobIdentity::carriesJobTag(tracked->jobName)) return std::nullopt;
    return tracked->jobName;
}

// Done pages of a row when CUPS gives none.
std::optional<std::int64_t> fallbackCompletedPages(CompletedPagesFallback fallback, const std::optional<TrackedBridgeJob>& tracked) {
    const TrackedBridgeJob* job = tracked ? &*tracked : nullptr;
    switch (fallback) {
    case CompletedPagesFallback::pausedPolicy: return BridgeJobStatusPolicy::completedPagesForPausedJob(job);
    case CompletedPagesFallback::printingPolicy: return BridgeJobStatusPolicy::completedPagesForPrintingJob(job);
    case CompletedPagesFallback::zero: return 0;
    case CompletedPagesFallback::estimated: return tracked ? std::optional<std::int64_t>(tracked->estimatedPages) : std::nullopt;
    case CompletedPagesFallback::none: break;
    }
    return std::nullopt;
}

} // namespace

BridgeJobStatusService::BridgeJobStatusService(Components components, PrintApplicationRuntime runtime, PrintApplicationSupport support)
    : components_(std::move(components)),
      runtime_(std::move(runtime)),
      support_(std::move(support)),
      completion_(components_.durableJobStore, components_.printSystem, components_.jobTracker, components_.monitor, support_) {}

BridgeJobStatusSnapshot BridgeJobStatusService::jobStatus(const PrintJobStatusQuery& query) const {
    if (const std::optional<Record> record = components_.durableJobStore->record(query.jobID)) {
        if (record->queueName != query.queueName) throw ownershipRefusal();
        return durableJobStatus(*record);
    }
    return statusWithoutRecord(query.queueName, query.jobID);
}

BridgeJobStatusSnapshot BridgeJobStatusService::statusWithoutRecord(const std::string& queueName, const std::string& jobID) const {
    const std::optional<TrackedBridgeJob> accepted = components_.jobTracker->trackedJob(queueName, jobID);
    if (isDecimalInteger(jobID) || !accepted) return cupsJobStatus(queueName, jobID);
    // The bridge accepted this job but its record could not be read: its acceptance's tracker entry
    // would keep it looking alive for good. The job the worker handed to CUPS for the same submission
    // (a decimal identifier, tracked later) answers instead; without one, CUPS answers as for a job
    // nobody tracks.
    if (accepted->submissionID) {
        const std::optional<TrackedBridgeJob> handedOver = components_.jobTracker->trackedSubmission(queueName, *accepted->submissionID);
        if (handedOver && handedOver->jobName == accepted->jobName && isDecimalInteger(handedOver->jobID))
            return cupsJobStatus(queueName, handedOver->jobID);
    }
    return cupsJobStatus(queueName, jobID, std::nullopt, false, {});
}

BridgeJobStatusSnapshot BridgeJobStatusService::cupsJobStatus(const std::string& queueName, const std::string& jobID) const {
    const std::optional<TrackedBridgeJob> tracked = components_.jobTracker->trackedJob(queueName, jobID);
    return cupsJobStatus(queueName, jobID, tracked, true, {taggedName(tracked), false});
}

BridgeJobStatusSnapshot BridgeJobStatusService::cupsJobStatus(const std::string& queueName, const std::string& jobID,
                                                              const std::optional<TrackedBridgeJob>& tracked, bool updatesTracker,
                                                              const CUPSJobClaim& claim) const {
    // None when the list could not be read.
    const auto listed = [&](PrintSystemJobQueryScope scope) -> std::optional<PrintSystemJobMatch> {
        const std::optional<std::vector<PrintSystemJob>> jobs = listedPrintSystemJobs(*components_.printSystem, support_, queueName, scope);
        if (!jobs) return std::nullopt;
        return matchPrintSystemJob(*jobs, jobID, claim.jobName);
    };
    const std::optional<PrintSystemJobMatch> activeList = listed(PrintSystemJobQueryScope::active);
    const std::optional<PrintSystemJobMatch> completedList = listed(PrintSystemJobQueryScope::completed);
    const PrintSystemJobMatch active = activeList.value_or(PrintSystemJobMatch{});
    const PrintSystemJobMatch completed = completedList.value_or(PrintSystemJobMatch{});
    // Asked only when CUPS answered both lists without the job: it may have ended it unprinted.
    const PrintSystemJobMatch unprinted = activeList && completedList && !active.job && !completed.job
                                              ? listed(PrintSystemJobQueryScope::unprinted).value_or(PrintSystemJobMatch{})
                                              : PrintSystemJobMatch{};
    // CUPS's job of that number is another job now: what the tracker remembers of the number is not
    // about the job CUPS holds, and nothing of that job is the asked one's.
    const bool numberTaken = active.numberTakenByAnotherJob || completed.numberTakenByAnotherJob || unprinted.numberTakenByAnotherJob;
    const std::optional<TrackedBridgeJob> own = numberTaken ? std::nullopt : tracked;
    const std::optional<PrintSystemJob> unprintedJob = unprintedPrintSystemJob(active, unprinted);
    const QueueInspection inspection = components_.monitor->recentQueueInspection(queueName);
    support_.recordQueueInspection("job_status_queue_inspection", queueName, std::nullopt, jobID, inspection);
    const bool visible = own && components_.jobTracker->shouldKeepVisible(*own);

    const auto decide = [&](const std::optional<TrackedBridgeJob>& trackedJob, bool trackedIsVisible) {
        // A job CUPS refused reads failed with CUPS's text; one cancelled in CUPS is left to the rows.
        if (unprintedJob && unprintedJob->isRefused()) return refusedJobRow(*unprintedJob);
        return statusRow(active.job.has_value(), completed.job.has_value(), unprinted.job.has_value(), inspection, trackedJob,
                         trackedIsVisible, runtime_.now());
    };
    StatusRow row = decide(own, visible);
    // The tracker's own judgement of a job CUPS no longer lists is not enough to complete a durable
    // record: the record's job is answered as one nobody can follow any more.
    if (claim.completesOnlyWhenListed && row.state == State::completed && !completed.job) row = decide(std::nullopt, false);
    if (row.trackerUpdate && updatesTracker && !numberTaken)
        components_.jobTracker->update(queueName, jobID, row.trackerUpdate->first, row.trackerUpdate->second);
    const std::optional<PrintSystemJobProgressSnapshot> progress =
        row.queriesProgress && !numberTaken ? jobProgressSnapshot(jobID, row.state, own) : std::nullopt;

    BridgeJobStatusSnapshot snapshot;
    snapshot.state = row.state;
    snapshot.message = row.message;
    snapshot.reasonCode = row.reasonCode;
    snapshot.recoverable = row.recoverable;
    snapshot.canAutoResume = row.canAutoResume;
    snapshot.queueStatus = inspection.status;
    if (row.queriesProgress) {
        snapshot.completedPages = progress && progress->completedUnits ? progress->completedUnits
                                                                        : fallbackCompletedPages(row.completedPages, own);
        if (progress && progress->totalUnits) {
            snapshot.totalPages = progress->totalUnits;
        } else if (own) {
            snapshot.totalPages = own->estimatedPages;
        }
    }
    snapshot.observedInCUPS = row.observed;
    snapshot.progressGranularity = progress ? progress->granularity : "job";
    snapshot.progressConfidence = "observed";
    return snapshot;
}

BridgeJobStatusSnapshot BridgeJobStatusService::durableJobStatus(const Record& held) const {
    // A job that CUPS lists as completed is answered from its completed record, whatever the queue
    // is doing meanwhile.
    const Record record = completion_.settled(held);
    const std::int64_t total = durableJobTotal(record);
    if (record.state == Record::State::spooled && record.cupsJobID) {
        const std::optional<TrackedBridgeJob> tracked = components_.jobTracker->trackedJob(record.queueName, *record.cupsJobID);
        BridgeJobStatusSnapshot status = cupsJobStatus(record.queueName, *record.cupsJobID, tracked, true, {record.jobName, true});
        if (status.state == State::completed) completion_.complete(record);
        // Over without printing: neither of its tracked entries keeps its queue looking busy.
        if (status.state == State::failed) completion_.endTrackedEntries(record, State::failed);
        status.totalPages = total;
        return status;
    }

    BridgeJobStatusSnapshot status;
    status.totalPages = total;
    status.completedPages = 0;
    status.progressGranularity = "document";
    status.progressConfidence = "durable";
    switch (record.state) {
    case Record::State::accepted:
    case Record::State::submitting:
        status.state = State::queued;
        status.message = "Mac 已耐久保存全部页面，助手正在后台提交打印任务。";
        break;
    case Record::State::spooled:
        status.state = State::queued;
        status.message = "助手已接收任务，正在等待 CUPS 返回任务号。";
        break;
    case Record::State::completed:
        status.state = State::completed;
        status.message = std::string(completedMessage);
        status.queueStatus = QueueStatus::idle;
        status.completedPages = total;
        status.observedInCUPS = true;
        status.progressConfidence = "observed";
        return status;
    case Record::State::failed:
        status.state = State::failed;
        status.message = record.failureMessage.value_or(std::string(durableFailureMessage));
        break;
    case Record::State::canceled:
        status.state = State::failed;
        status.message = "助手后台任务已取消，未提交的页面不会继续打印。";
        status.observedInCUPS = record.cupsJobID.has_value();
        break;
    }
    status.queueStatus = components_.monitor->recentQueueInspection(record.queueName).status;
    return status;
}

BridgeJobState BridgeJobStatusService::cancelJob(const PrintJobCancellationCommand& command) const {
    if (const std::optional<Record> record = components_.durableJobStore->record(command.jobID)) {
        if (record->queueName != command.queueName) throw ownershipRefusal();
        return cancelDurableJob(*record);
    }
    if (!isDecimalInteger(command.jobID)) throw PrintApplicationError(Code::invalidJobID, std::string(invalidJobIDMessage));
    return cancelCUPSJob(command.queueName, command.jobID);
}

BridgeJobState BridgeJobStatusService::cancelDurableJob(const Record& record) const {
    switch (record.state) {
    case Record::State::completed: return State::completed;
    case Record::State::failed:
    case Record::State::canceled: return State::failed;
    case Record::State::spooled:
        // A job CUPS finished while nobody polled has printed: it is completed, not cancelled.
        if (completion_.settled(record).state == Record::State::completed) return State::completed;
        break;
    case Record::State::accepted:
    case Record::State::submitting: break;
    }
    const std::optional<Record> canceled = components_.durableJobWorker->cancel(record.helperJobID);
    return canceled && canceled->state == Record::State::completed ? State::completed : State::failed;
}

BridgeJobState BridgeJobStatusService::cancelCUPSJob(const std::string& queueName, const std::string& jobID) const {
    const std::optional<TrackedBridgeJob> tracked = components_.jobTracker->trackedJob(queueName, jobID);
    if (!tracked || !BridgeJobIdentity::carriesJobTag(tracked->jobName)) throw ownershipRefusal();
    if (tracked->lastKnownState == State::completed || tracked->lastKnownState == State::failed) return tracked->lastKnownState;
    const std::optional<std::vector<PrintSystemJob>> printed =
        listedPrintSystemJobs(*components_.printSystem, support_, queueName, PrintSystemJobQueryScope::completed);
    if (printed && matchPrintSystemJob(*printed, jobID, tracked->jobName).job) {
        components_.jobTracker->update(queueName, jobID, State::completed, true);
        return State::completed;
    }

    recordCancellation("job_cancellation_requested", PrintApplicationAuditEventName::jobCancellationRequested, queueName, jobID);
    try {
        components_.printSystem->cancelJob(queueName, jobID, tracked->jobName);
    } catch (...) {
        const std::string description = currentExceptionDescription();
        if (!BridgeJobStatusPolicy::isAlreadyCanceledMessage(description))
            throw PrintApplicationError(Code::commandFailed, description, description, std::current_exception());
    }
    components_.jobTracker->update(queueName, jobID, State::failed, true);
    recordCancellation("job_cancellation_accepted", PrintApplicationAuditEventName::jobCancellationAccepted, queueName, jobID);
    return State::failed;
}

void BridgeJobStatusService::recordCancellation(std::string_view name, PrintApplicationAuditEventName audit, const std::string& queueName,
                                                const std::string& jobID) const {
    support_.record(PrintApplicationLogLevel::info, name, {.queueName = queueName, .jobID = jobID}, std::nullopt, {}, audit);
}

std::optional<PrintSystemJobProgressSnapshot> BridgeJobStatusService::jobProgressSnapshot(const std::string& jobID, BridgeJobState state,
                                                                                          const std::optional<TrackedBridgeJob>& trackedJob) const {
    try {
        return components_.printSystem->jobProgress(jobID, trackedJob ? std::optional(trackedJob->estimatedPages) : std::nullopt,
                                                    std::string(rawValue(state)));
    } catch (...) {
        const std::string description = currentExceptionDescription();
        support_.record(PrintApplicationLogLevel::warning, "print_system_progress_failed",
                        {trackedJob ? std::optional(trackedJob->queueName) : std::nullopt,
                         trackedJob ? trackedJob->submissionID : std::nullopt, jobID},
                        description, {{"printSystemOperation", "jobProgress"}, {"printSystemFailure", description}});
        return std::nullopt;
    }
}

} // namespace zephrin
