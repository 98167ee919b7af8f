// Feeds a text to the parsers of what the print system writes: lpstat's output, and a PPD file for
// its translated labels and borderless page sizes. None may fail on any text.
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgeLPStatSnapshotParser.hpp"
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/BridgePPDLocalization.hpp"

#include <cstdint>
#include <string_view>

using namespace zephrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    BridgeLPStatSnapshotParser::parse(text);
    BridgePPDLocalization::labelsForText(text, {"zh-Hans-CN", "en-US"});
    BridgePPDLocalization::pageSizeMetadataForText(text);
    return 0;
}
