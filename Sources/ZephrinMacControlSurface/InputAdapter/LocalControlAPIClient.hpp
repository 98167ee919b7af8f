// The loopback client of the bridge service's health and local-control routes: one request per
// operation (no token, no header and no body of its own), a per-operation time-out, a reply that
// counts only with status 200 and a JSON body whose "message" is "ok", and a metric and an audit event
// for every transfer (plus an error log line when it fails). Holds no mutable state; use it from the
// thread that made its data loader. Completions run on that thread; requests still running when the
// last copy of the client (and so its loader) goes away are cancelled without their completions.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ZephrinBridgeShared/Support/Clock.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEndpointBuilder.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEvents.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlLocalControlAPIClienting.hpp"
#include "ZephrinMacControlSurface/InputAdapter/MacControlDataLoading.hpp"

namespace zephrin {

class LocalControlAPIClient final : public MacControlLocalControlAPIClienting {
public:
    static constexpr double readTimeoutSeconds = 8;
    static constexpr double rescanTimeoutSeconds = 12;
    static constexpr double pairingTimeoutSeconds = 5;

    // A null dataLoader stands for a new MacControlNetworkDataLoader.
    LocalControlAPIClient(MacControlConfiguration configuration, std::shared_ptr<const MacControlDataLoading> dataLoader,
                          std::shared_ptr<MacControlEventRecording> eventRecorder, WallClock now = systemWallClock());

    void health(MacControlAPICompletion<BridgeHealthResponse> completion) const override;
    void localPrinters(MacControlAPICompletion<MacControlPrinterList> completion) const override;
    void refreshLocalPrinters(MacControlAPICompletion<MacControlPrinterList> completion) const override;
    void refreshPrinterCapability(const std::string& queueName,
                                  MacControlAPICompletion<MacControlPrinterSummary> completion) const override;
    void pairingStatus(bool loadPairedDevices, MacControlAPICompletion<MacControlPairingState> completion) const override;
    void refreshPairingCode(MacControlAPICompletion<MacControlPairingState> completion) const override;
    void setPairingAllowed(bool allowed, MacControlAPICompletion<MacControlPairingState> completion) const override;
    void removePairedDevice(const std::string& id, MacControlAPICompletion<MacControlPairingState> completion) const override;
    void removeAllPairedDevices(MacControlAPICompletion<MacControlPairingState> completion) const override;

private:
    using BodyCompletion = MacControlAPICompletion<QByteArray>;

    void requestData(std::string operationName, const QUrl& url, std::string_view method, double timeoutSeconds,
                     BodyCompletion completion) const;
    void pairingRequest(std::string_view method, std::string_view path, std::vector<MacControlEndpointBuilder::QueryItem> queryItems,
                        MacControlAPICompletion<MacControlPairingState> completion) const;
    void printerListRequest(std::string operationName, const std::optional<QUrl>& url, std::string_view method, double timeoutSeconds,
                            MacControlAPICompletion<MacControlPrinterList> completion) const;

    MacControlConfiguration configuration_;
    std::shared_ptr<const MacControlDataLoading> dataLoader_;
    std::shared_ptr<MacControlEventRecording> eventRecorder_;
    WallClock now_;
};

} // namespace zephrin
