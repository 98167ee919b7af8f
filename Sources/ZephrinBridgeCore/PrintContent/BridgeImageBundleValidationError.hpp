// The one error of the image-bundle rules: a case, the page values it names, and a fixed Chinese
// description that callers pass on to the phone unchanged. A plain value; safe to copy and share.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace zephrin {

class BridgeImageBundleValidationError : public std::exception {
public:
    enum class Code {
        invalidPageOrientation,
        orientationPixelMismatch,
        paperAspectMismatch,
        missingPage,
        pageSizeMismatch,
        pageFingerprintMismatch,
        invalidJPEG,
        unsupportedVersion,
        inconsistentPageCount,
        nonContiguousPageOrder,
        emptyContent,
        totalSizeMismatch,
        headerBundleMismatch,
        headerFingerprintMismatch,
    };

    static BridgeImageBundleValidationError invalidPageOrientation(std::int64_t pageNumber, std::string orientation);
    static BridgeImageBundleValidationError orientationPixelMismatch(std::int64_t pageNumber, std::string orientation,
                                                                     std::int64_t pixelWidth, std::int64_t pixelHeight);
    static BridgeImageBundleValidationError paperAspectMismatch(std::int64_t pageNumber, std::string paperSize,
                                                                std::string orientation, std::int64_t pixelWidth,
                                                                std::int64_t pixelHeight);
    static BridgeImageBundleValidationError missingPage(std::int64_t pageNumber);
    static BridgeImageBundleValidationError pageSizeMismatch(std::int64_t pageNumber);
    static BridgeImageBundleValidationError pageFingerprintMismatch(std::int64_t pageNumber);
    static BridgeImageBundleValidationError invalidJPEG(std::int64_t pageNumber);
    // A case without payload. Requires: code is one of the seven cases that carry no page.
    explicit BridgeImageBundleValidationError(Code code);

    Code code() const { return code_; }
    // The page number (pageIndex + 1) of the seven page cases; none for the others.
    const std::optional<std::int64_t>& pageNumber() const { return pageNumber_; }
    const std::optional<std::string>& orientation() const { return orientation_; }
    const std::optional<std::string>& paperSize() const { return paperSize_; }
    const std::optional<std::int64_t>& pixelWidth() const { return pixelWidth_; }
    const std::optional<std::int64_t>& pixelHeight() const { return pixelHeight_; }

    // The fixed Chinese text of the case, with the page number where the case has one.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Same case and same payload values.
    friend bool operator==(const BridgeImageBundleValidationError& a, const BridgeImageBundleValidationError& b) {
        return a.code_ == b.code_ && a.pageNumber_ == b.pageNumber_ && a.orientation_ == b.orientation_ &&
               a.paperSize_ == b.paperSize_ && a.pixelWidth_ == b.pixelWidth_ && a.pixelHeight_ == b.pixelHeight_;
    }

private:
    BridgeImageBundleValidationError(Code code, std::int64_t pageNumber);

    Code code_;
    std::optional<std::int64_t> pageNumber_;
    std::optional<std::string> orientation_;
    std::optional<std::string> paperSize_;
    std::optional<std::int64_t> pixelWidth_;
    std::optional<std::int64_t> pixelHeight_;
    std::string description_;
};

} // namespace zephrin
