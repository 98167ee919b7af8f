/*
 * Turns CUPS's view of the print system into the queues the service offers: either the one queue
 * named in the configuration, or every discovered queue judged visible, best first. Discovery runs
 * `lpstat -t` once for names, device addresses and states, falls back to CUPS's own queue and
 * destination lists when lpstat names none, collects physical-printer evidence for the addresses,
 * then asks CUPS for each queue's attributes in turn. QueueDiscoveryPolicy picks and scores the
 * visible queues, which are then sorted and summed up in one discovery line. CUPS query failures
 * are recorded as warning events and that source or queue is skipped, while a failing lpstat run
 * in discovery reaches the caller.
 */
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolver.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <unistd.h>

#include "ZephrinBridgeShared/Support/StandardStreams.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinDodIzozud/Domain/PrintingDomain/QueueDiscoveryPolicy.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeLPStatSnapshotParser.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/LocalizedStandardOrder.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverDisplayNameMapper.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolverEvidenceParser.hpp"
#include "ZephrinDodIzozud/Infrastructure/ProcessExecution/CommandLineTool.hpp"
#include "ZephrinDodIzozud/Infrastructure/Support/LogLineText.hpp"

namespace zephrin {
namespace {

// The queue status of the same name as the lpstat state.
QueueStatus queueStatus(BridgeCUPSQueueState state) {
    switch (state) {
    case BridgeCUPSQueueState::idle: return QueueStatus::idle;
    case BridgeCUPSQueueState::printing: return QueueStatus::printing;
    case BridgeCUPSQueueState::paused: return QueueStatus::paused;
    case BridgeCUPSQueueState::searching: return QueueStatus::searching;
    case BridgeCUPSQueueState::offline: return QueueStatus::offline;
    case BridgeCUPSQueueState::unknown: return QueueStatus::unknown;
    }
    // Reached only when state holds none of the six listed values.
    return QueueStatus::unknown;
}

// The value under key; none when the map has no such key.
std::optional<std::string> valueIn(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// The text values of one key of every map in a list; entries without it are skipped.
std::vector<std::string> textValues(const nlohmann::json& list, const char* key) {
    std::vector<std::string> texts;
    if (!list.is_array()) return texts;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        const auto value = entry.find(key);
        if (value != entry.end() && value->is_string()) texts.push_back(value->get<std::string>());
    }
    return texts;
}

} // namespace

// Example: "Office_Laser-2" gives "Office Laser 2"; "__" becomes two blanks, trims to nothing and
// so gives "__" back.
std::string queueNameDerivedLabel(const std::string& queueName) {
    std::string label = queueName;
    std::replace_if(label.begin(), label.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
    label = trimmingWhitespaceAndNewlines(label);
    return label.empty() ? queueName : label;
}

void QueueResolver::writeToStandardOutput(const std::string& line) { writeAll(STDOUT_FILENO, line); }

QueueResolver::QueueResolver(CUPSQueueQueries cupsClient, PhysicalPrinterEvidenceCollector physicalEvidenceCollector,
                             InfrastructureSupport support, std::string lpstatToolPath, LineWriter discoveryLineWriter)
    : cupsClient_(std::move(cupsClient)), physicalEvidenceCollector_(std::move(physicalEvidenceCollector)), support_(std::move(support)),
      lpstatToolPath_(std::move(lpstatToolPath)), discoveryLineWriter_(std::move(discoveryLineWriter)) {}

std::vector<BridgeQueue> QueueResolver::resolveQueues(const BridgeConfig& config) const {
    // A name of only white space trims to empty and falls through to discovery instead of pinning
    // a nameless queue.
    if (config.queueName) {
        const std::string queueName = trimmingWhitespaceAndNewlines(*config.queueName);
        if (!queueName.empty()) return pinnedQueue(queueName, config);
    }
    return discoveredQueues();
}

std::vector<BridgeQueue> QueueResolver::pinnedQueue(const std::string& queueName, const BridgeConfig& config) const {
    // A blank configured display name is treated like a missing one.
    std::string displayName = config.displayName ? trimmingWhitespaceAndNewlines(*config.displayName) : std::string();
    if (displayName.empty()) displayName = queueName;
    std::optional<std::string> deviceURI;
    // The whole `lpstat -t` snapshot is taken just to look up this queue's address; when it fails
    // the queue is still returned, without an address.
    try {
        deviceURI = valueIn(cupsQueueSnapshot().deviceURIs, queueName);
    } catch (const std::exception& error) {
        recordDiscoveryFailure({{"operation", "lpstat-explicit-queue"}, {"reason", error.what()}});
    }
    // The label always comes from the queue name, even when a display name is configured.
    return {BridgeQueue{queueName, displayName, queueNameDerivedLabel(queueName), deviceURI}};
}

std::vector<BridgeQueue> QueueResolver::discoveredQueues() const {
    // Not guarded: an lpstat failure here ends discovery and reaches the caller.
    const LPStatSnapshot snapshot = cupsQueueSnapshot();
    const std::vector<std::string> configured = configuredQueueNames(snapshot.queueNames);

    std::vector<std::string> deviceURIs;
    // Addresses are gathered in lpstat order from lpstat's queues only, one per queue that has
    // one, so two queues on one printer give the address twice; queues found only through the CUPS
    // fallback add none.
    for (const std::string& name : snapshot.queueNames)
        if (const auto deviceURI = valueIn(snapshot.deviceURIs, name)) deviceURIs.push_back(*deviceURI);
    const PhysicalPrinterEvidenceSnapshot physical = physicalEvidenceCollector_.captureSnapshot(deviceURIs);
    const auto evidence = queueEvidenceByQueueName(configured, snapshot.deviceURIs, snapshot.statuses, physical);

    // Only queues in the evidence map get policy evidence; a queue whose attribute query failed
    // and that lpstat gave no state for has none.
    std::map<std::string, QueueDiscoveryPolicyEvidence> policyEvidence;
    for (const auto& [name, queueEvidence] : evidence) policyEvidence[name] = {queueEvidence.status, queueEvidence.hasPhysicalEvidence};
    const std::vector<std::string> visible = QueueDiscoveryPolicy::primaryVisibleQueueNames(configured, policyEvidence);

    // Queues on the same device address share one group; a queue without an address gets the key
    // "queue:" plus its name and so stands alone.
    const auto groupingValue = [&](const std::string& name) {
        return valueIn(snapshot.deviceURIs, name).value_or("queue:" + name);
    };
    std::map<std::string, std::int64_t> groupSizes;
    for (const std::string& name : configured) ++groupSizes[groupingValue(name)];

    struct Candidate {
        std::string queueName;
        std::string displayName;
        std::optional<std::string> deviceURI;
        int score;
    };
    std::vector<Candidate> candidates;
    for (const std::string& name : visible) {
        const std::optional<std::string> deviceURI = valueIn(snapshot.deviceURIs, name);
        const auto found = evidence.find(name);
        const QueueStatus status = found == evidence.end() ? QueueStatus::unknown : found->second.status;
        const auto group = groupSizes.find(groupingValue(name));
        // A name not counted among the configured queues is scored as having no duplicates.
        const std::int64_t duplicates = group == groupSizes.end() ? 1 : group->second;
        // The display name comes from the service part of the device address when that yields one,
        // else from the queue name with "_" and "-" as blanks.
        std::string displayName = QueueResolverDisplayNameMapper::serviceDisplayName(deviceURI).value_or(queueNameDerivedLabel(name));
        candidates.push_back({name, std::move(displayName), deviceURI, QueueDiscoveryPolicy::score(status, deviceURI, duplicates)});
    }
    // Lower score ranks first; equal scores go by display name in localized order, and the stable
    // sort keeps the visible order where both tie.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score < b.score;
        return localizedStandardLess(a.displayName, b.displayName);
    });

    std::vector<BridgeQueue> queues;
    for (Candidate& candidate : candidates)
        queues.push_back({candidate.queueName, std::move(candidate.displayName), queueNameDerivedLabel(candidate.queueName),
                          std::move(candidate.deviceURI)});
    // The summary covers every queue with evidence, visible or not, so its statuses can name
    // queues missing from the result.
    logDiscoverySummary(snapshot.queueNames.size(), configured.size(), queues.size(), evidence);
    return queues;
}

QueueResolver::LPStatSnapshot QueueResolver::cupsQueueSnapshot() const {
    // No input is given to lpstat; a failure to run it or a failing exit surfaces as the command
    // runner's exception.
    const std::string output = CommandLineTool::run(lpstatToolPath_, {"-t"}, std::nullopt, support_);
    LPStatSnapshot snapshot;
    for (const BridgeCUPSQueueSnapshot& queue : BridgeLPStatSnapshotParser::parse(output)) {
        snapshot.queueNames.push_back(queue.queueName);
        // A queue without an address gets a state but no address entry; a name repeated in the
        // output appears twice in queueNames while both maps keep its last values.
        if (queue.deviceURI) snapshot.deviceURIs[queue.queueName] = *queue.deviceURI;
        snapshot.statuses[queue.queueName] = queueStatus(queue.state);
    }
    return snapshot;
}

std::vector<std::string> QueueResolver::configuredQueueNames(const std::vector<std::string>& snapshotQueueNames) const {
    // lpstat's names are used as they come: in its order, untrimmed and with any repeats.
    if (!snapshotQueueNames.empty()) return snapshotQueueNames;
    std::vector<std::string> names;
    // Each CUPS source is tried on its own, so a failing queue list still leaves the destinations,
    // and the reverse.
    try {
        const auto found = textValues(cupsClient_.printerQueues(), "printer-name");
        names.insert(names.end(), found.begin(), found.end());
    } catch (const std::exception& error) {
        recordDiscoveryFailure({{"operation", "printerQueues"}, {"reason", error.what()}});
    }
    try {
        const auto found = textValues(cupsClient_.destinations(), "name");
        names.insert(names.end(), found.begin(), found.end());
    } catch (const std::exception& error) {
        recordDiscoveryFailure({{"operation", "destinations"}, {"reason", error.what()}});
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    // Names are trimmed, blanks dropped and the first of equal names kept before sorting; [" Lab
    // ", "Office", "Lab"] gives ["Lab", "Office"].
    for (const std::string& name : names) {
        std::string trimmed = trimmingWhitespaceAndNewlines(name);
        if (!trimmed.empty() && seen.insert(trimmed).second) unique.push_back(std::move(trimmed));
    }
    return sortedInLocalizedStandardOrder(std::move(unique));
}

std::map<std::string, QueueDiscoveryEvidence> QueueResolver::queueEvidenceByQueueName(
    const std::vector<std::string>& queueNames, const std::map<std::string, std::string>& deviceURIs,
    const std::map<std::string, QueueStatus>& fallbackStatuses, const PhysicalPrinterEvidenceSnapshot& physicalEvidenceSnapshot) const {
    // One request per queue, one after another: a request for the two state attributes takes about a
    // millisecond, less than starting a thread to wait for it.
    struct Answer {
        nlohmann::json attributes;
        std::optional<std::string> failure;
    };
    std::vector<Answer> answers;
    // answers grows by exactly one entry per name, on success or failure, so answers[index] below
    // belongs to queueNames[index].
    answers.reserve(queueNames.size());
    for (const std::string& name : queueNames) {
        try {
            answers.push_back({cupsClient_.printerAttributes(name), std::nullopt});
        } catch (const std::exception& error) {
            answers.push_back({nullptr, std::string(error.what())});
        }
    }
    std::map<std::string, QueueDiscoveryEvidence> evidence;
    for (std::size_t index = 0; index < queueNames.size(); ++index) {
        const std::string& name = queueNames[index];
        const Answer& answer = answers[index];
        const auto deviceURI = valueIn(deviceURIs, name);
        const auto address = deviceURI ? std::optional<std::string_view>(*deviceURI) : std::nullopt;
        if (!answer.failure) {
            const nlohmann::json& attributes = answer.attributes;
            // With attributes, the physical check also sees the queue's state reasons, not only
            // its address.
            const bool physical = physicalEvidenceSnapshot.hasEvidence(
                address, QueueResolverEvidenceParser::attributeValues("printer-state-reasons", attributes));
            evidence[name] = QueueResolverEvidenceParser::parse(attributes, physical);
        } else {
            recordDiscoveryFailure({{"operation", "printerAttributes"}, {"queue", name}, {"reason", *answer.failure}});
            // Without attributes the queue falls back to lpstat's state, no connection problem and
            // physical evidence by address alone; with no lpstat state either it gets no entry and
            // is left out of the evidence; a repeated name overwrites the earlier entry.
            if (const auto status = fallbackStatuses.find(name); status != fallbackStatuses.end())
                evidence[name] = {status->second, false, physicalEvidenceSnapshot.hasEvidence(address)};
        }
    }
    return evidence;
}

void QueueResolver::logDiscoverySummary(std::size_t lpstatCount, std::size_t configuredCount, std::size_t visibleCount,
                                        const std::map<std::string, QueueDiscoveryEvidence>& evidence) const {
    std::vector<std::string> names;
    for (const auto& entry : evidence) names.push_back(entry.first);
    std::string entries;
    // Entries appear in localized order of queue name, each as "Lab=<raw
    // status>:physical=true:connectionIssue=false", joined by commas.
    for (const std::string& name : sortedInLocalizedStandardOrder(std::move(names))) {
        const QueueDiscoveryEvidence& queue = evidence.at(name);
        if (!entries.empty()) entries += ",";
        entries += name + "=" + std::string(rawValue(queue.status)) + ":physical=" + (queue.hasPhysicalEvidence ? "true" : "false") +
                   ":connectionIssue=" + (queue.hasConnectionIssue ? "true" : "false");
    }
    // Queue names are CUPS's, which need not be UTF-8.
    discoveryLineWriter_(LogLineText::validUTF8("QueueResolver discovery lpstat=" + std::to_string(lpstatCount) +
                                                " configured=" + std::to_string(configuredCount) + " visible=" + std::to_string(visibleCount) +
                                                " statuses=" + entries + "\n"));
}

void QueueResolver::recordDiscoveryFailure(std::map<std::string, std::string> fields) const {
    // Every discovery failure becomes a warning of the CUPS category under one event name, told
    // apart by its operation and reason fields.
    support_.record(InfrastructureEventName::cupsQueueDiscoveryFailed, InfrastructureEventCategory::cups,
                    InfrastructureEventSeverity::warning, fields);
}

} // namespace zephrin
