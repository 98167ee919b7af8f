/*
 * Maps an expert option keyword to the synonym keywords a queue may declare it under, so a lookup
 * can try each spelling in turn; a key outside the known groups maps to itself alone.
 */
#include "ZephrinBridgeCore/PrintSystem/CUPS/CUPSOptionKey.hpp"

#include <algorithm>
#include <array>

namespace zephrin::CUPSOptionKey {
namespace {

// Every page-size spelling maps to this same list in this fixed order, whichever member was asked,
// so "PageSize" is always tried first.
constexpr std::array pageSizeGroup{pageSize, media, mediaSize, ippMediaSize, pageRegion, epsonSize};

std::vector<std::string> keys(std::initializer_list<std::string_view> order) { return {order.begin(), order.end()}; }

} // namespace

std::vector<std::string> expertControlCandidateKeys(std::string_view key) {
    // The comparison is exact, so "pagesize" or "MEDIA" are not in the group and fall through to
    // the one-key result.
    if (std::find(pageSizeGroup.begin(), pageSizeGroup.end(), key) != pageSizeGroup.end())
        return {pageSizeGroup.begin(), pageSizeGroup.end()};
    // The asked key leads; an asked Epson keyword is followed by the nearest PPD spelling.
    if (key == ippMediaType) return keys({ippMediaType, mediaType, epsonMedia});
    if (key == mediaType) return keys({mediaType, ippMediaType, epsonMedia});
    if (key == epsonMedia) return keys({epsonMedia, mediaType, ippMediaType});
    if (key == printQuality) return keys({printQuality, cupsPrintQuality, epsonQuality});
    if (key == cupsPrintQuality) return keys({cupsPrintQuality, printQuality, epsonQuality});
    if (key == epsonQuality) return keys({epsonQuality, cupsPrintQuality, printQuality});
    if (key == printerResolution) return keys({printerResolution, resolution});
    if (key == resolution) return keys({resolution, printerResolution});
    // An unrecognised key yields a one-element list of itself, never an empty list.
    return {std::string(key)};
}

} // namespace zephrin::CUPSOptionKey
