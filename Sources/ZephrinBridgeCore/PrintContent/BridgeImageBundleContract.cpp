/*
 * Builds the multipart part name and the stored file name of each page from the contract's prefix
 * and extensions.
 */
#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleContract.hpp"

namespace zephrin::BridgeImageBundleContract {

std::string pagePartName(std::int64_t n) { return std::string(pagePartNamePrefix) + std::to_string(n); }

std::string pageFileName(std::int64_t n) { return pagePartName(n) + "." + std::string(jpegFileExtension); }

std::string pageFileName(std::int64_t n, std::string_view documentFormat) {
    // Only this exact text selects the PDF extension; any other format, such as "image/png", gets
    // the ".jpg" name.
    if (documentFormat == "application/pdf") return pagePartName(n) + ".pdf";
    return pageFileName(n);
}

} // namespace zephrin::BridgeImageBundleContract
