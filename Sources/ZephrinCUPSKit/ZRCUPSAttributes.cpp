/*
 * Turns an IPP answer into JSON by walking its attributes in order and converting each value by
 * its value tag. ZRCUPSAttributeMap merges every attribute of the answer into one object.
 * ZRCUPSGroupAttributeMaps starts a new object each time the walk leaves the requested group,
 * giving one object per printer, device or job. Both go through convertedAttribute, which skips
 * unnamed or valueless attributes and makes a list only when there are several values.
 */
#include "ZephrinCUPSKit/ZRCUPSAttributes.hpp"

#include "ZephrinCUPSKit/ZRCUPSText.hpp"

#include <cstdio>
#include <string>

namespace zephrin {
namespace {

// The attribute's converted values, or nothing for an attribute without name or values.
bool convertedAttribute(ipp_attribute_t* attribute, std::string& name, nlohmann::json& value) {
    const char* rawName = ippGetName(attribute);
    const int count = ippGetCount(attribute);
    // Group separators carry no name, so they are dropped here and never reach a map.
    if (rawName == nullptr || *rawName == '\0' || count <= 0) return false;
    name = ZRUTF8Text(rawName);
    if (count == 1) {
        value = ZRCUPSAttributeValue(attribute, 0);
        return true;
    }
    // Two or more values become an array in index order, each converted through
    // ZRCUPSAttributeValue.
    value = nlohmann::json::array();
    for (int index = 0; index < count; ++index) value.push_back(ZRCUPSAttributeValue(attribute, index));
    return true;
}

} // namespace

nlohmann::json ZRCUPSAttributeValue(ipp_attribute_t* attribute, int index) {
    const ipp_tag_t tag = ippGetValueTag(attribute);
    switch (tag) {
    case IPP_TAG_NOVALUE: return "no-value";
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM: return ippGetInteger(attribute, index);
    // Booleans come out as 1 or 0 rather than JSON true or false.
    case IPP_TAG_BOOLEAN: return ippGetBoolean(attribute, index) ? 1 : 0;
    case IPP_TAG_DATE: {
        const ipp_uchar_t* date = ippGetDate(attribute, index);
        if (date == nullptr) return "";
        std::string text;
        char digits[3];
        // An IPP date is 11 octets, each written as two lowercase hex digits, 22 characters in
        // all.
        for (int octet = 0; octet < 11; ++octet) {
            std::snprintf(digits, sizeof digits, "%02x", date[octet]);
            text += digits;
        }
        return text;
    }
    case IPP_TAG_RESOLUTION: {
        int feed = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        // ippGetResolution returns the cross-feed value and writes feed and units through the
        // pointers; 300 by 600 per inch reads "300x600dpi".
        const int crossFeed = ippGetResolution(attribute, index, &feed, &units);
        return std::to_string(crossFeed) + "x" + std::to_string(feed) + (units == IPP_RES_PER_CM ? "dpcm" : "dpi");
    }
    case IPP_TAG_RANGE: {
        int upper = 0;
        const int lower = ippGetRange(attribute, index, &upper);
        return {{"lower", lower}, {"upper", upper}};
    }
    case IPP_TAG_BEGIN_COLLECTION: return "collection";
    case IPP_TAG_STRING: {
        int length = 0;
        const void* data = ippGetOctetString(attribute, index, &length);
        // A missing buffer or a negative length falls back to "ipp-tag-" followed by the tag's
        // number; otherwise the octets pass through ZRUTF8Text.
        if (data == nullptr || length < 0) return "ipp-tag-" + std::to_string(static_cast<int>(tag));
        return ZRUTF8Text(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length)));
    }
    default: {
        // Every other tag is read as a string; when ippGetString gives null, the tag number is
        // used instead.
        const char* text = ippGetString(attribute, index, nullptr);
        if (text == nullptr) return "ipp-tag-" + std::to_string(static_cast<int>(tag));
        return ZRUTF8Text(text);
    }
    }
}

nlohmann::json ZRCUPSAttributeMap(ipp_t* answer) {
    nlohmann::json map = nlohmann::json::object();
    std::string name;
    nlohmann::json value;
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        // name and value are reused across iterations; value is moved out each time and filled
        // again by convertedAttribute.
        if (convertedAttribute(attribute, name, value)) map[name] = std::move(value);
    }
    return map;
}

std::vector<nlohmann::json> ZRCUPSGroupAttributeMaps(ipp_t* answer, ipp_tag_t group) {
    std::vector<nlohmann::json> maps;
    nlohmann::json current = nlohmann::json::object();
    // finish saves the current map only when it is not empty, and always leaves a fresh empty one.
    const auto finish = [&] {
        if (!current.empty()) maps.push_back(std::move(current));
        current = nlohmann::json::object();
    };
    std::string name;
    nlohmann::json value;
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        // Any attribute outside the group, including the separators between groups, ends the
        // current run; printers A and B with a separator between them give two maps.
        if (ippGetGroupTag(attribute) != group) {
            finish();
            continue;
        }
        if (convertedAttribute(attribute, name, value)) current[name] = std::move(value);
    }
    // The last run has no trailing separator, so it is saved after the loop.
    finish();
    return maps;
}

} // namespace zephrin
