// Conversion of IPP answers into the dynamic values that the CUPS client returns: one attribute map per
// answer or per printer group. Stateless; safe from any thread.
#pragma once

#include <cups/cups.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace zephrin {

// One value of an attribute by its value tag: integers and enums as integers, booleans as 0/1, dates as 22
// hexadecimal digits, resolutions as "600x600dpi", ranges as {"lower","upper"}, collections as
// "collection", no-value as "no-value", anything else as its text or "ipp-tag-<n>".
nlohmann::json ZRCUPSAttributeValue(ipp_attribute_t* attribute, int index);

// Every named attribute with values of the answer, in all groups; one value as itself, several as a list;
// a later attribute of the same name replaces an earlier one.
nlohmann::json ZRCUPSAttributeMap(ipp_t* answer);

// One attribute map per run of attributes in the group (printer groups of CUPS-Get-Printers, device
// groups of CUPS-Get-Devices); empty maps are left out.
std::vector<nlohmann::json> ZRCUPSGroupAttributeMaps(ipp_t* answer, ipp_tag_t group);

} // namespace zephrin
