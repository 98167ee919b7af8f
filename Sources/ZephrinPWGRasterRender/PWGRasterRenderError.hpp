// The failures of a raster render, each with its fixed Chinese description. A plain value; safe to
// copy across threads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zephrin {

class PWGRasterRenderError : public std::runtime_error {
public:
    enum class Code {
        invalidPaperSize,
        invalidDPI,
        invalidOrientation,
        invalidScaling,
        invalidMargin,
        invalidMediaType,
        rasterTooLarge,
        cupsWriteFailed,
        outputReadFailed,
        unauthorized,
        emptyBody,
        requestTooLarge,
        unsupportedContentType,
        invalidImageData,
        undecodableImage,
        bitmapContextFailed,
    };

    static PWGRasterRenderError invalidPaperSize(std::string value);
    static PWGRasterRenderError invalidDPI(std::string value);
    static PWGRasterRenderError invalidOrientation(std::string value);
    static PWGRasterRenderError invalidScaling(std::string value);
    static PWGRasterRenderError invalidMargin(std::string value);
    static PWGRasterRenderError invalidMediaType(std::string value);
    static PWGRasterRenderError rasterTooLarge(std::int64_t width, std::int64_t height);
    static PWGRasterRenderError cupsWriteFailed(std::string text);
    static PWGRasterRenderError outputReadFailed(std::string text);
    static PWGRasterRenderError unauthorized();
    static PWGRasterRenderError emptyBody();
    static PWGRasterRenderError requestTooLarge();
    static PWGRasterRenderError unsupportedContentType();
    static PWGRasterRenderError invalidImageData();
    static PWGRasterRenderError undecodableImage();
    static PWGRasterRenderError bitmapContextFailed();
    // The error of case code made by that case's own function above, from the values it takes (the
    // others are ignored): the same error as the one whose code and values they are.
    static PWGRasterRenderError ofCase(Code code, std::string value, std::int64_t width, std::int64_t height);

    Code code() const { return code_; }
    // The text the case carries (value or libcups text); empty for the cases without one.
    const std::string& value() const { return value_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const PWGRasterRenderError& a, const PWGRasterRenderError& b) {
        return a.code_ == b.code_ && a.value_ == b.value_ && a.width_ == b.width_ && a.height_ == b.height_;
    }

private:
    PWGRasterRenderError(Code code, const std::string& description, std::string value = {}, std::int64_t width = 0,
                         std::int64_t height = 0);

    Code code_;
    std::string value_;
    std::int64_t width_;
    std::int64_t height_;
};

} // namespace zephrin
