// The lookups over the driver-family menu profile: a queue's driver family and quality controls, and
// the mapping of app values (paper size, paper type, quality) onto ordered driver candidate values.
// Pure functions of their arguments and an immutable profile; every operation takes the profile as a
// last argument that defaults to the process's profile (loaded on first use). Safe from any thread.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuProfile.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityCandidateRule.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityDriverFamily.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/UnifiedPrintCapability.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin::DriverFamilyMenuDictionary {

// The process's profile: the resource of the core bundle, else the compiled profile; loaded once.
const DriverFamilyMenuProfile& profile();

// epsonEPIJ when the capability's private families hold "epson-epij", else genericCUPS when it has
// options, else fallback.
PrintQualityDriverFamily driverFamily(const UnifiedPrintCapability& capability);

// ["epson-epij"] when both "EPIJ_Medi" and "EPIJ_Qual" are options, ["generic-cups"] for any other
// queue with options, empty without options.
std::vector<std::string> matchedDictionaryIDs(const std::map<std::string, PrintQualityOptionDefinition>& optionsByName);

// The controls offered for the queue, in display order: paper size, paper type, quality, fit mode,
// orientation, borderless, color style, enhancement (each only where it applies). The capability's
// own schema is not read.
PrintQualityControlsSchema controlsSchema(const UnifiedPrintCapability& capability, const DriverFamilyMenuProfile& menu = profile());

// The driver page-size values for an app paper size, most preferred first; with borderless wanted,
// every value with each borderless suffix, then the plain values. Empty for an unknown paper size.
std::vector<std::string> pageSizeCandidates(std::string_view paperSize, bool wantsBorderless,
                                            const DriverFamilyMenuProfile& menu = profile());
// The plain driver page-size values for an app paper size; empty for an unknown one.
std::vector<std::string> standardPageSizeCandidates(std::string_view paperSize, const DriverFamilyMenuProfile& menu = profile());

// True when the text contains a borderless marker, ignoring case.
bool pageSizeValueLooksBorderless(std::string_view text, const DriverFamilyMenuProfile& menu = profile());

// The reason texts that say how a ticket's page size was chosen.
const std::string& exactBorderlessPageSizeMappingReason(const DriverFamilyMenuProfile& menu = profile());
const std::string& borderlessFallbackStandardPageSizeMappingReason(const DriverFamilyMenuProfile& menu = profile());
const std::string& fuzzyBorderlessPageSizeMappingReason(const DriverFamilyMenuProfile& menu = profile());
const std::string& exactStandardPageSizeMappingReason(const DriverFamilyMenuProfile& menu = profile());

// True when borderless printing is asked of the driver for this app paper type.
bool prefersBorderlessMedia(std::string_view paperType, const DriverFamilyMenuProfile& menu = profile());
// The IPP media name for an app paper size; none for an unknown one.
std::optional<std::string> fallbackMediaValue(std::string_view paperSize, const DriverFamilyMenuProfile& menu = profile());
// The IPP media-type value for an app paper type; none for an unknown one.
std::optional<std::string> mediaTypeValue(std::string_view paperType, const DriverFamilyMenuProfile& menu = profile());
// The driver resolution values for a quality, else those of "standard", else empty.
std::vector<std::string> resolutionCandidates(std::string_view printQuality, const DriverFamilyMenuProfile& menu = profile());
// The generic CUPS options for a quality, else those of "standard", else empty.
std::vector<PrintQualityOptionAssignment> genericQualityAssignments(std::string_view printQuality,
                                                                    const DriverFamilyMenuProfile& menu = profile());
// The Epson media values for an app paper type; empty for an unknown one.
std::vector<std::string> epsonMediaCandidates(std::string_view paperType, const DriverFamilyMenuProfile& menu = profile());
// The Epson quality values for a quality, else those of "standard", else empty.
std::vector<std::string> epsonQualityCandidates(std::string_view printQuality, const DriverFamilyMenuProfile& menu = profile());

// The ordered option rules of an Epson photo ticket, each requiring declared support: the fixed
// rules, the borderless rules when borderless is applied, the media rules, then the quality rule.
std::vector<PrintQualityCandidateRule> epsonPhotoRules(std::string_view paperType, std::string_view printQuality, bool appliedBorderless,
                                                       const DriverFamilyMenuProfile& menu = profile());

} // namespace zephrin::DriverFamilyMenuDictionary
