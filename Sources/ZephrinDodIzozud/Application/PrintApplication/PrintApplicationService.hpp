// The one entry into the print application's use cases: the device-token check, image-bundle
// submission, ticket validation, job status and cancel, the capability document and the local printer
// list. A thin value over nine callables that forward each operation unchanged (errors included); the
// composition fills them with weakly held calls into the service object, and weaklyBound gives every
// operation its answer once that object is gone: the six that may fail raise commandFailed
// "Lumeko助手服务已停止。", the capability document is the empty one and the printer lists are empty.
// Holds no state; copies forward to the same callables, from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintJob/BridgeJobStatusSnapshot.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidation.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationCommands.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationError.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationLocalPrinterStatusItem.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintQualityCapabilityPayload.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintSubmissionResult.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephrin {

class PrintApplicationServing {
public:
    virtual ~PrintApplicationServing() = default;

    // Asks the pairing service to accept the envelope's "x-zephrin-bridge-token" (absent or not);
    // raises its refusal.
    virtual void validatePairingToken(const PrintApplicationRequestEnvelope& envelope) const = 0;
    virtual PrintSubmissionResult submitImageBundle(const PrintImageBundleSubmissionCommand& command) const = 0;
    virtual BridgeTicketValidation validateTicket(const PrintTicketValidationCommand& command) const = 0;
    virtual BridgeJobStatusSnapshot jobStatus(const PrintJobStatusQuery& query) const = 0;
    virtual void cancelJob(const PrintJobCancellationCommand& command) const = 0;
    // Never raises.
    virtual PrintQualityCapabilityPayload qualityCapability(const PrintQualityCapabilityQuery& query) const = 0;
    // Never raises.
    virtual std::vector<PrintApplicationLocalPrinterStatusItem> localPrinterStatusSnapshot() const = 0;
    // The list as it is, then the background refresh of printers and capabilities is started; does
    // not wait for it. Never raises.
    virtual std::vector<PrintApplicationLocalPrinterStatusItem> refreshLocalPrinterStatusAndCapabilities() const = 0;
    // Refreshes one queue's capability and validations and answers its row; raises queueNotFound for
    // an unknown queue.
    virtual PrintApplicationLocalPrinterStatusItem refreshPrinterCapabilityAndTicketCache(const std::string& queueName) const = 0;
};

class PrintApplicationService final : public PrintApplicationServing {
public:
    struct Dependencies {
        std::function<void(const PrintApplicationRequestEnvelope&)> validatePairingToken;
        std::function<PrintSubmissionResult(const PrintImageBundleSubmissionCommand&)> submitImageBundle;
        std::function<BridgeTicketValidation(const PrintTicketValidationCommand&)> validateTicket;
        std::function<BridgeJobStatusSnapshot(const PrintJobStatusQuery&)> jobStatus;
        std::function<void(const PrintJobCancellationCommand&)> cancelJob;
        std::function<PrintQualityCapabilityPayload(const PrintQualityCapabilityQuery&)> qualityCapability;
        std::function<std::vector<PrintApplicationLocalPrinterStatusItem>()> localPrinterStatusSnapshot;
        std::function<std::vector<PrintApplicationLocalPrinterStatusItem>()> refreshLocalPrinterStatusAndCapabilities;
        std::function<PrintApplicationLocalPrinterStatusItem(const std::string&)> refreshPrinterCapabilityAndTicketCache;
    };

    explicit PrintApplicationService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

    // The nine callables over a service held weakly. Service has the operations of the same names,
    // except that the refresh of every printer is localPrinterStatusSnapshot() followed by
    // scheduleBackgroundPrinterAndCapabilityRefresh(). Once the service is gone each callable gives
    // its fallback; the empty capability document is taken now.
    template <class Service>
    static Dependencies weaklyBound(std::weak_ptr<Service> weakService);

    void validatePairingToken(const PrintApplicationRequestEnvelope& envelope) const override {
        dependencies_.validatePairingToken(envelope);
    }
    PrintSubmissionResult submitImageBundle(const PrintImageBundleSubmissionCommand& command) const override {
        return dependencies_.submitImageBundle(command);
    }
    BridgeTicketValidation validateTicket(const PrintTicketValidationCommand& command) const override {
        return dependencies_.validateTicket(command);
    }
    BridgeJobStatusSnapshot jobStatus(const PrintJobStatusQuery& query) const override { return dependencies_.jobStatus(query); }
    void cancelJob(const PrintJobCancellationCommand& command) const override { dependencies_.cancelJob(command); }
    PrintQualityCapabilityPayload qualityCapability(const PrintQualityCapabilityQuery& query) const override {
        return dependencies_.qualityCapability(query);
    }
    std::vector<PrintApplicationLocalPrinterStatusItem> localPrinterStatusSnapshot() const override {
        return dependencies_.localPrinterStatusSnapshot();
    }
    std::vector<PrintApplicationLocalPrinterStatusItem> refreshLocalPrinterStatusAndCapabilities() const override {
        return dependencies_.refreshLocalPrinterStatusAndCapabilities();
    }
    PrintApplicationLocalPrinterStatusItem refreshPrinterCapabilityAndTicketCache(const std::string& queueName) const override {
        return dependencies_.refreshPrinterCapabilityAndTicketCache(queueName);
    }

private:
    Dependencies dependencies_;
};

template <class Service>
PrintApplicationService::Dependencies PrintApplicationService::weaklyBound(std::weak_ptr<Service> weakService) {
    // The service, or the stopped-service error for the operations that may fail.
    const auto required = [weakService] {
        std::shared_ptr<Service> service = weakService.lock();
        if (!service) throw PrintApplicationError::serviceStopped();
        return service;
    };
    const PrintQualityCapabilityPayload emptyDocument = PrintQualityCapabilityPayload::empty();
    return Dependencies{
        [required](const PrintApplicationRequestEnvelope& envelope) { required()->validatePairingToken(envelope); },
        [required](const PrintImageBundleSubmissionCommand& command) { return required()->submitImageBundle(command); },
        [required](const PrintTicketValidationCommand& command) { return required()->validateTicket(command); },
        [required](const PrintJobStatusQuery& query) { return required()->jobStatus(query); },
        [required](const PrintJobCancellationCommand& command) { required()->cancelJob(command); },
        [weakService, emptyDocument](const PrintQualityCapabilityQuery& query) {
            const std::shared_ptr<Service> service = weakService.lock();
            return service ? service->qualityCapability(query) : emptyDocument;
        },
        [weakService] {
            const std::shared_ptr<Service> service = weakService.lock();
            return service ? service->localPrinterStatusSnapshot() : std::vector<PrintApplicationLocalPrinterStatusItem>{};
        },
        [weakService] {
            const std::shared_ptr<Service> service = weakService.lock();
            if (!service) return std::vector<PrintApplicationLocalPrinterStatusItem>{};
            std::vector<PrintApplicationLocalPrinterStatusItem> before = service->localPrinterStatusSnapshot();
            service->scheduleBackgroundPrinterAndCapabilityRefresh();
            return before;
        },
        [required](const std::string& queueName) { return required()->refreshPrinterCapabilityAndTicketCache(queueName); }};
}

} // namespace zephrin
