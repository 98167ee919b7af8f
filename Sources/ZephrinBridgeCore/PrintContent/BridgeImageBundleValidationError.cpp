/*
 * Builds BridgeImageBundleValidationError values. The two constructors pick the fixed Chinese
 * description for a code, and the named factories for page cases add the orientation, paper and
 * pixel payload that each case reports. Page cases go through pageDescription, which puts the page
 * number into the text. Bundle cases go through bundleDescription, which has no number. The
 * description is fixed at construction, so payload set afterwards by a factory never changes it.
 */
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleValidationError.hpp"

#include <utility>

namespace zephrin {
namespace {

using Code = BridgeImageBundleValidationError::Code;

// Handles the seven page cases, each text embedding the number; for example, missingPage with page
// number 3 yields a text containing "3". Any bundle-level code falls to default and gets an empty
// text.
std::string pageDescription(Code code, std::int64_t pageNumber) {
    const std::string number = std::to_string(pageNumber);
    switch (code) {
    case Code::invalidPageOrientation: return "第 " + number + " 页方向参数无效。";
    case Code::orientationPixelMismatch: return "第 " + number + " 页方向和图片尺寸不一致。";
    case Code::paperAspectMismatch: return "第 " + number + " 页比例和纸张尺寸不一致，请重新生成打印页面。";
    case Code::missingPage: return "图片提交包缺少第 " + number + " 页。";
    case Code::pageSizeMismatch: return "第 " + number + " 页大小校验失败。";
    case Code::pageFingerprintMismatch: return "第 " + number + " 页内容校验失败。";
    case Code::invalidJPEG: return "第 " + number + " 页不是有效 JPEG。";
    default: return {};
    }
}

// Handles the seven bundle-level cases; a page-level code falls to default, so passing one to the
// public constructor gives an empty description and what().
std::string bundleDescription(Code code) {
    switch (code) {
    case Code::unsupportedVersion: return "图片提交包版本暂不支持。";
    case Code::inconsistentPageCount: return "图片提交包页数不一致。";
    case Code::nonContiguousPageOrder: return "图片提交包页序不连续。";
    case Code::emptyContent: return "图片提交包没有可打印内容。";
    case Code::totalSizeMismatch: return "图片提交包总大小校验失败。";
    case Code::headerBundleMismatch: return "图片提交包编号和请求头不一致，请重新点击打印。";
    case Code::headerFingerprintMismatch: return "图片提交包清单校验失败，请重新点击打印。";
    default: return {};
    }
}

} // namespace

BridgeImageBundleValidationError::BridgeImageBundleValidationError(Code code)
    : code_(code), description_(bundleDescription(code)) {}

// This constructor is private, so page cases can only be made through the named factories below,
// each of which sets the payload its case reports.
BridgeImageBundleValidationError::BridgeImageBundleValidationError(Code code, std::int64_t pageNumber)
    : code_(code), pageNumber_(pageNumber), description_(pageDescription(code, pageNumber)) {}

BridgeImageBundleValidationError BridgeImageBundleValidationError::invalidPageOrientation(std::int64_t pageNumber,
                                                                                         std::string orientation) {
    BridgeImageBundleValidationError error(Code::invalidPageOrientation, pageNumber);
    // The orientation is stored as given; the validator passes the page's text as sent, not
    // lower-cased.
    error.orientation_ = std::move(orientation);
    return error;
}

BridgeImageBundleValidationError BridgeImageBundleValidationError::orientationPixelMismatch(
    std::int64_t pageNumber, std::string orientation, std::int64_t pixelWidth, std::int64_t pixelHeight) {
    BridgeImageBundleValidationError error(Code::orientationPixelMismatch, pageNumber);
    error.orientation_ = std::move(orientation);
    error.pixelWidth_ = pixelWidth;
    error.pixelHeight_ = pixelHeight;
    return error;
}

BridgeImageBundleValidationError BridgeImageBundleValidationError::paperAspectMismatch(
    std::int64_t pageNumber, std::string paperSize, std::string orientation, std::int64_t pixelWidth,
    std::int64_t pixelHeight) {
    BridgeImageBundleValidationError error(Code::paperAspectMismatch, pageNumber);
    error.paperSize_ = std::move(paperSize);
    error.orientation_ = std::move(orientation);
    error.pixelWidth_ = pixelWidth;
    error.pixelHeight_ = pixelHeight;
    return error;
}

BridgeImageBundleValidationError BridgeImageBundleValidationError::missingPage(std::int64_t pageNumber) {
    // The braced return calls the private two-argument constructor, which is reachable because
    // this factory is a member.
    return {Code::missingPage, pageNumber};
}

BridgeImageBundleValidationError BridgeImageBundleValidationError::pageSizeMismatch(std::int64_t pageNumber) {
    return {Code::pageSizeMismatch, pageNumber};
}

BridgeImageBundleValidationError BridgeImageBundleValidationError::pageFingerprintMismatch(std::int64_t pageNumber) {
    return {Code::pageFingerprintMismatch, pageNumber};
}

BridgeImageBundleValidationError BridgeImageBundleValidationError::invalidJPEG(std::int64_t pageNumber) {
    return {Code::invalidJPEG, pageNumber};
}

} // namespace zephrin
