// What a paired phone sends to upload one print-task unit: a PDF of a chosen size, its metadata
// header and its token header, and the paired-device list that lets the phones in. For the
// end-to-end tests of the program. Pure; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace zephrin::testing {

inline constexpr const char* uploadTarget = "/interop/print-task/v1/upload";

// The data-folder path of the paired-device list, relative to the service's home.
inline constexpr const char* pairedDevicesFile = "data/ZephrinDodIzozud/Security/paired-devices.v1.json";

// The list that pairs one phone per token, named "phone-1", "phone-2", … in order.
std::string pairedDevicesFor(const std::vector<std::string>& tokens);

// A PDF of exactly byteCount bytes (at least 16): the header and filler.
std::string pdfOfSize(std::size_t byteCount);

// The header lines ("Name: value") of an upload of pdf by the phone with token, as the unit named
// unit (each unit its own identity).
std::vector<std::string> uploadHeaders(const std::string& token, const std::string& unit, const std::string& pdf);

} // namespace zephrin::testing
