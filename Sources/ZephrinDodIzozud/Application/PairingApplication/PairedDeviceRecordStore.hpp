// Where the paired-device registry reads and writes its whole list of records. Implementations are
// called only under the registry's lock and need no lock of their own.
#pragma once

#include <vector>

#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

namespace zephrin {

class PairedDeviceRecordStore {
public:
    virtual ~PairedDeviceRecordStore() = default;

    // Every stored record; an empty list when nothing was stored yet. Throws on any failure.
    virtual std::vector<PairedDeviceRecord> loadRecords() = 0;
    // Replaces the stored list by records, whole. Throws on any failure.
    virtual void saveRecords(const std::vector<PairedDeviceRecord>& records) = 0;
};

} // namespace zephrin
