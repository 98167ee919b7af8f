// What the companion apps ask of the running service over loopback: its health, its printers and its
// pairing state and settings. Every operation returns at once and calls its completion exactly once,
// later, on the thread that started it (which runs a Qt event loop), with the result or the
// MacControlAPIError it failed with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ZephrinBridgeShared/BridgeHealthResponse.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlAPIError.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPairingState.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlPrinterSummary.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlResult.hpp"

namespace zephrin {

template <class Value>
using MacControlAPIResult = MacControlResult<Value, MacControlAPIError>;
template <class Value>
using MacControlAPICompletion = std::function<void(MacControlAPIResult<Value>)>;

using MacControlPrinterList = std::vector<MacControlPrinterSummary>;

class MacControlLocalControlAPIClienting {
public:
    virtual ~MacControlLocalControlAPIClienting() = default;

    virtual void health(MacControlAPICompletion<BridgeHealthResponse> completion) const = 0;
    virtual void localPrinters(MacControlAPICompletion<MacControlPrinterList> completion) const = 0;
    virtual void refreshLocalPrinters(MacControlAPICompletion<MacControlPrinterList> completion) const = 0;
    virtual void refreshPrinterCapability(const std::string& queueName,
                                          MacControlAPICompletion<MacControlPrinterSummary> completion) const = 0;
    virtual void pairingStatus(bool loadPairedDevices, MacControlAPICompletion<MacControlPairingState> completion) const = 0;
    virtual void refreshPairingCode(MacControlAPICompletion<MacControlPairingState> completion) const = 0;
    // allowed true: new phones may pair; false: they may not.
    virtual void setPairingAllowed(bool allowed, MacControlAPICompletion<MacControlPairingState> completion) const = 0;
    virtual void removePairedDevice(const std::string& id, MacControlAPICompletion<MacControlPairingState> completion) const = 0;
    virtual void removeAllPairedDevices(MacControlAPICompletion<MacControlPairingState> completion) const = 0;
};

} // namespace zephrin
