// The control actions of the companion apps, as one value that the command router executes.
#pragma once

#include <string>

namespace zephrin {

struct MacControlCommand {
    enum class Kind {
        startService,
        stopService,
        rescanPrinters,
        refreshPairingCode,
        enablePairing,
        disablePairing,
        removePairedDevice,
        removeAllPairedDevices,
    };

    Kind kind;
    std::string deviceID;   // only for removePairedDevice

    friend bool operator==(const MacControlCommand&, const MacControlCommand&) = default;
};

} // namespace zephrin
