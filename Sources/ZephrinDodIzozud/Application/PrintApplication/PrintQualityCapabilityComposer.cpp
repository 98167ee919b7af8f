/*
 * Builds the quality capability document for one queue. It takes the snapshot from the cache,
 * passing on the query's force-refresh wish, and the display and model names from the queue
 * directory. It then maps the snapshot's capability, controls schema and evidence into payload
 * types. When the query carries a quality intent, it translates that intent against the same
 * snapshot's capability, shapes a bridge ticket and reports the resulting CUPS options, their
 * labels, the expert controls and the ticket's outcome. The three shared components are the only
 * state kept between calls.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityComposer.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketTranslator.hpp"
#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/ISO8601.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeCUPSOptionMapper.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilityPayloadMapper.hpp"

namespace zephrin {

namespace {

// Written into every composed document. The empty() document keeps the payload's default of 0, so
// a client can tell the two apart.
constexpr std::int64_t documentSchemaVersion = 2;

} // namespace

PrintQualityCapabilityComposer::PrintQualityCapabilityComposer(std::shared_ptr<BridgeQualityCapabilitySnapshotCache> snapshots,
                                                               std::shared_ptr<BridgeQueueDirectory> directory,
                                                               std::shared_ptr<BridgeTicketShaper> shaper)
    : snapshots_(std::move(snapshots)), directory_(std::move(directory)), shaper_(std::move(shaper)) {}

PrintQualityCapabilityPayload PrintQualityCapabilityComposer::qualityCapability(const PrintQualityCapabilityQuery& query) const {
    // Fetched first because its createdAt, expiresAt and cacheStatus, not the current time, give
    // the document its times, and its capability also feeds the resolved part.
    const BridgeQualityCapabilitySnapshotResult result = snapshots_->printerCapabilitySnapshot(query.queueName, query.forceRefresh);
    // May be absent when the directory does not list the queue. The two lines below fall back in
    // that case.
    const std::optional<BridgeQueue> queue = directory_->queue(query.queueName);

    PrintQualityCapabilityPayload document;
    document.message = std::string(BridgeAPIConstants::ResponseValue::ok);
    document.schemaVersion = documentSchemaVersion;
    document.queueName = query.queueName;
    // With no directory entry, a query for queue "A" yields displayName "A" and an empty
    // modelName, not an error.
    document.displayName = queue ? queue->displayName : query.queueName;
    document.modelName = queue ? queue->modelName : "";
    document.generatedAt = formatISO8601(result.createdAt);
    document.expiresAt = formatISO8601(result.expiresAt);
    document.cacheStatus = result.cacheStatus;
    // includeOptions decides whether the summary's optional option list is filled. When it is not,
    // the summary's JSON leaves out the options key altogether.
    document.capability = BridgeQualityCapabilityPayloadMapper::capabilitySummary(result.snapshot.capability, query.includeOptions);
    document.controlsSchema = BridgeQualityCapabilityPayloadMapper::controlsSchema(result.snapshot.controlsSchema);
    document.evidence = result.snapshot.evidence;
    // Uses the same snapshot as the summary, so the resolved options and the advertised capability
    // describe one cache state.
    if (query.intent) document.resolved = resolvedQualityPayload(query.queueName, result.snapshot, *query.intent);
    return document;
}

PrintQualityResolvedPayload PrintQualityCapabilityComposer::resolvedQualityPayload(const std::string& queueName,
                                                                                   const PrinterCapabilitySnapshot& snapshot,
                                                                                   const PrintQualityIntent& intent) const {
    // The translated ticket supplies the strategy ID reported below, and it is the input the
    // shaper turns into bridge options.
    const PrintQualityResolvedTicket translated = PrintQualityTicketTranslator::translate(intent, snapshot.capability);
    // Called statically on BridgeTicketShaper. Only the scaling factor below goes through the held
    // shaper_ instance.
    const ResolvedBridgePrintTicket ticket = BridgeTicketShaper::bridgeTicket(translated, queueName, intent);
    // This flat name-to-value map is reused four times: as recommendedOptions, for the display
    // labels, for the expert controls and for the scaling factor.
    const std::map<std::string, std::string> options = BridgeCUPSOptionMapper::optionMap(ticket.options);
    const auto& optionsByName = snapshot.capability.optionsByName;
    // Built positionally in the field order of PrintQualityResolvedPayload. An absent fallback
    // reason becomes an empty string.
    return PrintQualityResolvedPayload{
        PrintQualityIntentPayload::of(intent),
        options,
        BridgeQualityCapabilityPayloadMapper::recommendedDisplayValues(options, optionsByName),
        BridgeQualityCapabilityPayloadMapper::expertControls(optionsByName, options),
        PrintQualityResolvedTicketPayload{ticket.mappingSource, ticket.appliedBorderless, ticket.fallbackReason.value_or(""),
                                          translated.strategyID,
                                          shaper_->borderlessScalingFactor(queueName, options, ticket.appliedBorderless)}};
}

} // namespace zephrin
