/*
 * Builds what the end-to-end tests send as paired phones: a paired-devices file for a list of
 * tokens, a PDF body of an exact byte count, and the token and upload-metadata headers for one
 * upload of that body.
 */
#include "PhoneUploads.hpp"

#include "ZephrinBridgeShared/Interop/UploadUnitMetadata.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

#include <chrono>
#include <stdexcept>

namespace zephrin::testing {

namespace Contract = AppHelperPrintSubmissionContract;

std::string pairedDevicesFor(const std::vector<std::string>& tokens) {
    // Both record times are set a day in the past.
    const auto pairedAt = std::chrono::system_clock::now() - std::chrono::hours(24);
    std::vector<PairedDeviceRecord> records;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string id = "phone-" + std::to_string(i + 1);
        // The file stores each token's SHA-256, while uploadHeaders sends the token itself; ids
        // run phone-1, phone-2 in token order.
        records.push_back({id, id, std::nullopt, sha256Hex(tokens[i]), pairedAt, pairedAt, std::nullopt});
    }
    return encodePairedDeviceRecords(records);
}

std::string pdfOfSize(std::size_t byteCount) {
    const std::string header = "%PDF-1.4\n%";
    if (byteCount < header.size()) throw std::invalid_argument("a PDF needs its header");
    // The header is 10 bytes, so pdfOfSize(20) is the header plus ten 'p'.
    return header + std::string(byteCount - header.size(), 'p');
}

std::vector<std::string> uploadHeaders(const std::string& token, const std::string& unit, const std::string& pdf) {
    const Contract::ExecutionTicket ticket{"Office_Printer", "a4", "plain", "standard", "color", 1, "portrait", false, {}};
    // Digest and length come from pdf, so the body must be sent byte for byte; unit seeds every
    // id.
    const Contract::UploadUnitMetadata metadata{
        1, {"op-" + unit, "sub-" + unit, "attempt-1", unit, "key-" + unit}, sha256Hex(pdf), static_cast<std::int64_t>(pdf.size()),
        "application/pdf", ticket};
    return {"X-Zephrin-Bridge-Token: " + token, "X-Zephrin-Upload-Metadata: " + metadata.headerValue()};
}

} // namespace zephrin::testing
