// The CUPS and driver option keywords that the bridge reads from queues and writes into tickets, in
// the drivers' own spelling, and the synonym groups under which an expert option may appear.
// Constants and pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephrin::CUPSOptionKey {

inline constexpr std::string_view pageSize = "PageSize";
inline constexpr std::string_view pageRegion = "PageRegion";
inline constexpr std::string_view epsonSize = "EPIJ_Size";
inline constexpr std::string_view media = "media";
inline constexpr std::string_view mediaSize = "MediaSize";
inline constexpr std::string_view ippMediaSize = "media-size";
inline constexpr std::string_view mediaType = "MediaType";
inline constexpr std::string_view ippMediaType = "media-type";
inline constexpr std::string_view resolution = "Resolution";
inline constexpr std::string_view printerResolution = "printer-resolution";
inline constexpr std::string_view cupsPrintQuality = "cupsPrintQuality";
inline constexpr std::string_view printQuality = "print-quality";
inline constexpr std::string_view printScaling = "print-scaling";
inline constexpr std::string_view colorModel = "ColorModel";
inline constexpr std::string_view colorMode = "ColorMode";
inline constexpr std::string_view epsonMedia = "EPIJ_Medi";
inline constexpr std::string_view epsonQuality = "EPIJ_Qual";
inline constexpr std::string_view epsonAutoTone = "EPIJ_ATon";
inline constexpr std::string_view epsonColorCorrection = "EPIJ_CCor";
inline constexpr std::string_view epsonColorMatching = "EPIJ_CMat";
inline constexpr std::string_view epsonOSColorMatching = "EPIJ_OSColMat";
inline constexpr std::string_view epsonMode = "EPIJ_Mode";
inline constexpr std::string_view epsonInk = "EPIJ_Ink_";        // the trailing underscore is the driver's
inline constexpr std::string_view epsonBorderless = "EPIJ_Bdls";
inline constexpr std::string_view epsonExpansion = "EPIJ_exmg";  // lower-case "exmg" is the driver's

// The keywords under which the same expert option may appear on a queue, in lookup order: the page-size
// group always starts with "PageSize"; in the media-type, quality and resolution groups the asked key
// comes first. Any other key (compared exactly) stands alone.
std::vector<std::string> expertControlCandidateKeys(std::string_view key);

} // namespace zephrin::CUPSOptionKey
