/*
 * Parses and checks the render headers into settings. Each header is optional: a missing or blank
 * one keeps the default. A bad one throws its case's error carrying the offending trimmed text.
 * headers() writes settings back as header text, which the helper protocol passes as arguments and
 * reads again through fromHeaders.
 */
#include "ZephrinPWGRasterRender/RasterRenderSettings.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"
#include "ZephrinBridgeShared/Support/UnicodeText.hpp"
#include "ZephrinPWGRasterRender/PWGRasterRenderError.hpp"

namespace zephrin {
namespace {

namespace Header = BridgeAPIConstants::Header;
namespace PWGHeader = BridgeAPIConstants::PWGHeader;

// DPI is accepted from 72 to 720 inclusive.
constexpr int minimumDPI = 72;
constexpr int maximumDPI = 720;
// Each margin is accepted from 0 to 100 mm inclusive.
constexpr double maximumMarginMM = 100;
// A media type is at most 63 characters.
constexpr std::size_t maximumMediaTypeLength = 63;

// The trimmed value of a header; none when it is missing or blank.
std::optional<std::string> presentValue(const std::map<std::string, std::string>& headers, std::string_view name) {
    const auto found = headers.find(std::string(name));
    if (found == headers.end()) return std::nullopt;
    std::string value = trimmingWhitespaceAndNewlines(found->second);
    if (value.empty()) return std::nullopt;
    return value;
}

// A whole decimal number with at most one leading sign and digits only; none otherwise or when it
// is far outside any resolution.
std::optional<long long> parseWholeNumber(std::string_view text) {
    // "+300" reads as 300, and "-300" reads as -300 for the caller's range check to refuse. "3.5"
    // and "300 dpi" give none, because from_chars must consume the whole text. A number beyond
    // long long gives none too.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes a "-" of its own, which would make a second sign.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

// A decimal floating-point number (an optional leading "+" or "-", digits, point, exponent) read whole.
std::optional<double> parseDecimal(std::string_view text) {
    // from_chars does not take a "+", so one is dropped here; a second "+" after it is refused,
    // and "++5" gives none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    // General format reads forms like "2.5" and "1e1", and also "inf" and "nan"; the caller
    // refuses those two.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isMediaTypeCharacter(char c) {
    // Only ASCII letters, digits, ".", "_" and "-" are allowed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

} // namespace

RasterPaperInches paperInches(RasterPaperSize paperSize) {
    switch (paperSize) {
    // A4's inches are its 210 by 297 mm divided by 25.4.
    case RasterPaperSize::a4: return {8.2677, 11.6929};
    case RasterPaperSize::fiveInch: return {3.5, 5.0};
    case RasterPaperSize::fourBySix: return {4.0, 6.0};
    }
    // Reached only by a value outside the named cases, which gets 4x6.
    return {4.0, 6.0};
}

// Headers are checked in a fixed order: paper, dpi, orientation, scaling, the four margins, then
// media type. The first bad one is the error reported.
RasterRenderSettings RasterRenderSettings::fromHeaders(const std::map<std::string, std::string>& headers) {
    RasterRenderSettings settings;
    if (const auto value = presentValue(headers, Header::paperSize)) {
        const auto paperSize = rasterPaperSizeRawValues.fromRawValue(*value);
        if (!paperSize) throw PWGRasterRenderError::invalidPaperSize(*value);
        settings.paperSize = *paperSize;
    }
    if (const auto value = presentValue(headers, PWGHeader::requestDPI)) {
        const auto dpi = parseWholeNumber(*value);
        // "0300" passes as 300, "71" fails, and the error keeps the text as sent.
        if (!dpi || *dpi < minimumDPI || *dpi > maximumDPI) throw PWGRasterRenderError::invalidDPI(*value);
        settings.dpi = static_cast<int>(*dpi);
    }
    if (const auto value = presentValue(headers, PWGHeader::requestOrientation)) {
        const auto orientation = rasterOrientationRawValues.fromRawValue(*value);
        if (!orientation) throw PWGRasterRenderError::invalidOrientation(*value);
        settings.orientation = *orientation;
    }
    if (const auto value = presentValue(headers, PWGHeader::requestScaling)) {
        const auto scaling = rasterScalingRawValues.fromRawValue(*value);
        if (!scaling) throw PWGRasterRenderError::invalidScaling(*value);
        settings.scaling = *scaling;
    }
    // Each row pairs a header with the name shown in its error and the field it fills, so one loop
    // handles all four margins. A bad left margin "abc" gives the text "left=abc".
    const struct {
        std::string_view header;
        const char* name;
        double RasterMargins::*field;
    } margins[] = {
        {PWGHeader::requestMarginTopMM, "top", &RasterMargins::top},
        {PWGHeader::requestMarginRightMM, "right", &RasterMargins::right},
        {PWGHeader::requestMarginBottomMM, "bottom", &RasterMargins::bottom},
        {PWGHeader::requestMarginLeftMM, "left", &RasterMargins::left},
    };
    for (const auto& margin : margins) {
        const auto value = presentValue(headers, margin.header);
        if (!value) continue;
        const auto millimetres = parseDecimal(*value);
        // isfinite refuses the "inf" and "nan" that parseDecimal lets through. "100" passes and
        // "100.5" fails.
        if (!millimetres || !std::isfinite(*millimetres) || *millimetres < 0 || *millimetres > maximumMarginMM)
            throw PWGRasterRenderError::invalidMargin(std::string(margin.name) + "=" + *value);
        settings.marginsMM.*margin.field = *millimetres;
    }
    if (const auto value = presentValue(headers, PWGHeader::requestMediaType)) {
        // The length check and the per-character check combine, so one bad character refuses the
        // whole value.
        bool accepted = value->size() <= maximumMediaTypeLength;
        for (const char c : *value) accepted = accepted && isMediaTypeCharacter(c);
        if (!accepted) throw PWGRasterRenderError::invalidMediaType(*value);
        settings.mediaType = *value;
    }
    return settings;
}

// All nine settings are written, defaults included, so fromHeaders on the other side gets every
// value explicitly.
std::map<std::string, std::string> RasterRenderSettings::headers() const {
    // The shortest text that reads back as the same number.
    const auto decimal = [](double value) {
        char text[64];
        // With no format given, to_chars writes the shortest text that reads back exactly, such as
        // 5 as "5" and 0.1 as "0.1". 64 characters hold any double.
        const auto result = std::to_chars(std::begin(text), std::end(text), value);
        return std::string(text, result.ptr);
    };
    return {
        {std::string(Header::paperSize), std::string(rasterPaperSizeRawValues.rawValue(paperSize))},
        {std::string(PWGHeader::requestDPI), std::to_string(dpi)},
        {std::string(PWGHeader::requestOrientation), std::string(rasterOrientationRawValues.rawValue(orientation))},
        {std::string(PWGHeader::requestScaling), std::string(rasterScalingRawValues.rawValue(scaling))},
        {std::string(PWGHeader::requestMarginTopMM), decimal(marginsMM.top)},
        {std::string(PWGHeader::requestMarginRightMM), decimal(marginsMM.right)},
        {std::string(PWGHeader::requestMarginBottomMM), decimal(marginsMM.bottom)},
        {std::string(PWGHeader::requestMarginLeftMM), decimal(marginsMM.left)},
        {std::string(PWGHeader::requestMediaType), mediaType},
    };
}

} // namespace zephrin
