/*
 * Tests the facade that PrintApplicationService puts in front of a printer service it reaches
 * through a weak pointer. While the service lives, each call is forwarded, and results and errors
 * pass through unchanged. Once the last shared owner lets go, the throwing operations all raise
 * one fixed commandFailed error, and the query operations answer empty values. A fake service
 * counts scheduled refreshes and swaps its printer list when one runs, so the test can see the
 * refresh return the list as it was before the change.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationService.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

// A service object that answers every operation from fields the test sets and counts refreshes.
struct FakeBridgePrinterService {
    // printers answers snapshots and per-queue lookups, and printersAfterRefresh replaces it when
    // a refresh is scheduled.
    std::vector<PrintApplicationLocalPrinterStatusItem> printers;
    std::vector<PrintApplicationLocalPrinterStatusItem> printersAfterRefresh;
    int scheduledRefreshes = 0;
    // Only a header equal to this value passes, so an envelope without the header is refused.
    std::optional<std::string> acceptedToken = "token";

    void validatePairingToken(const PrintApplicationRequestEnvelope& envelope) {
        if (envelope.headerValue("x-zephrin-bridge-token") != acceptedToken) throw std::runtime_error("refused");
    }
    PrintSubmissionResult submitImageBundle(const PrintImageBundleSubmissionCommand&) { return {"helper-1", "ok", {}}; }
    BridgeTicketValidation validateTicket(const PrintTicketValidationCommand& command) {
        BridgeTicketValidation validation;
        validation.validationID = "validated-" + command.intent.queueName;
        return validation;
    }
    BridgeJobStatusSnapshot jobStatus(const PrintJobStatusQuery&) { return {}; }
    void cancelJob(const PrintJobCancellationCommand& command) {
        if (command.jobID.empty()) throw PrintApplicationError(PrintApplicationErrorCode::invalidJobID, "当前任务号无效，无法安全取消打印。");
    }
    PrintQualityCapabilityPayload qualityCapability(const PrintQualityCapabilityQuery& query) {
        PrintQualityCapabilityPayload document;
        document.message = "ok";
        document.queueName = query.queueName;
        return document;
    }
    std::vector<PrintApplicationLocalPrinterStatusItem> localPrinterStatusSnapshot() { return printers; }
    // Swapping the list here makes a snapshot taken after the refresh differ from the list the
    // refresh call itself returned.
    void scheduleBackgroundPrinterAndCapabilityRefresh() {
        ++scheduledRefreshes;
        printers = printersAfterRefresh;
    }
    PrintApplicationLocalPrinterStatusItem refreshPrinterCapabilityAndTicketCache(const std::string& queueName) {
        for (const auto& printer : printers)
            if (printer.queueName == queueName) return printer;
        // An unknown queue raises the queueNotFound error instead of returning a default row.
        throw PrintApplicationError::queueNotFound(queueName);
    }
};

// Name and display name are both the queue, and the refresh checks compare whole rows built this
// way.
PrintApplicationLocalPrinterStatusItem row(const std::string& queue, QueueStatus status) {
    return {queue, queue, "", status, "generic", "打印机", "未知连接", std::nullopt};
}

TEST(PrintApplicationServiceTest, ForwardsEveryOperationToTheLiveService) {
    auto service = std::make_shared<FakeBridgePrinterService>();
    service->printers = {row("Office", QueueStatus::idle)};
    service->printersAfterRefresh = {row("Office", QueueStatus::printing)};
    // weaklyBound takes a weak_ptr, so the facade does not keep the fake alive, and the second
    // test relies on that.
    const PrintApplicationService facade(PrintApplicationService::weaklyBound(std::weak_ptr<FakeBridgePrinterService>(service)));

    // The header is sent with capitals while the fake asks for it in lower case, so this passes
    // only because the envelope's header lookup ignores case.
    EXPECT_NO_THROW(facade.validatePairingToken({{{"X-Zephrin-Bridge-Token", "token"}}, {}}));
    EXPECT_THROW(facade.validatePairingToken({{}, {}}), std::runtime_error);
    PrintApplicationTicketIntent intent;
    intent.queueName = "Office";
    EXPECT_EQ(facade.validateTicket({intent}).validationID, "validated-Office");
    EXPECT_EQ(facade.qualityCapability({"Office", false, false, std::nullopt}).message, "ok");
    try {
        facade.cancelJob({"Office", ""});
        ADD_FAILURE() << "the service's refusal passes through";
    } catch (const PrintApplicationError& error) {
        EXPECT_EQ(error.code(), PrintApplicationErrorCode::invalidJobID);
    }

    // The refresh answers the list as it was, then the refresh it started shows in the next snapshot.
    EXPECT_EQ(facade.refreshLocalPrinterStatusAndCapabilities(), (std::vector{row("Office", QueueStatus::idle)}));
    // The facade's refresh scheduled exactly one background refresh.
    EXPECT_EQ(service->scheduledRefreshes, 1);
    EXPECT_EQ(facade.localPrinterStatusSnapshot(), (std::vector{row("Office", QueueStatus::printing)}));
    // The per-queue lookup searches the swapped list, so it too sees printing.
    EXPECT_EQ(facade.refreshPrinterCapabilityAndTicketCache("Office").status, QueueStatus::printing);
}

TEST(PrintApplicationServiceTest, OnceTheServiceIsGoneEachOperationGivesItsFallback) {
    auto service = std::make_shared<FakeBridgePrinterService>();
    const PrintApplicationService facade(PrintApplicationService::weaklyBound(std::weak_ptr<FakeBridgePrinterService>(service)));
    // Resetting the only shared owner expires the facade's weak pointer before any call is made.
    service.reset();

    // Each of these must fail in the same way once the service is gone.
    const std::vector<std::pair<const char*, std::function<void()>>> failing{
        {"validatePairingToken", [&] { facade.validatePairingToken({}); }},
        {"submitImageBundle", [&] { facade.submitImageBundle({}); }},
        {"validateTicket", [&] { facade.validateTicket({}); }},
        {"jobStatus", [&] { facade.jobStatus({"Office", "helper-1"}); }},
        {"cancelJob", [&] { facade.cancelJob({"Office", "helper-1"}); }},
        {"refreshPrinterCapabilityAndTicketCache", [&] { facade.refreshPrinterCapabilityAndTicketCache("Office"); }},
    };
    for (const auto& [name, call] : failing) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const PrintApplicationError& error) {
            EXPECT_EQ(error.code(), PrintApplicationErrorCode::commandFailed);
            // The text is one fixed message, with no diagnostic detail and no wrapped cause.
            EXPECT_STREQ(error.what(), "Lumeko助手服务已停止。");
            EXPECT_EQ(error.diagnosticMessage(), std::nullopt);
            EXPECT_EQ(error.underlyingError(), nullptr);
        }
    }
    // qualityCapability does not throw. It answers the empty payload even though both flags are
    // set.
    const PrintQualityCapabilityPayload empty = facade.qualityCapability({"Office", true, true, std::nullopt});
    EXPECT_EQ(empty, PrintQualityCapabilityPayload::empty());
    EXPECT_EQ(empty.schemaVersion, 0);
    // Both list operations answer an empty list rather than throwing.
    EXPECT_TRUE(facade.localPrinterStatusSnapshot().empty());
    EXPECT_TRUE(facade.refreshLocalPrinterStatusAndCapabilities().empty());
}

TEST(PrintQualityCapabilityPayloadTest, TheEmptyDocumentWritesEveryKeyEmpty) {
    // The empty payload still writes every key, using empty strings, zero, false, and empty arrays
    // or objects.
    EXPECT_EQ(PrintQualityCapabilityPayload::empty().bridgeAPIJSONObject().dump(),
              R"({"message":"","schema_version":0,"queue":"","display_name":"","model_name":"","generated_at":"","expires_at":"",)"
              R"("cache_status":"","capability":{"source":"","has_driver_options":false,"detected_options":[],"private_families":[],)"
              R"("matched_dictionaries":[],"option_count":0},"controls_schema":{"controls":[]},"evidence":{}})");
}

} // namespace
} // namespace zephrin
