// One page of an image bundle whose body passed every page rule, with the part name it came from
// and its bytes. Only BridgeImageBundleValidator makes one. A plain value; safe to copy and share.
#pragma once

#include "ZephrinBridgeCore/PrintContent/BridgeImageBundleManifest.hpp"

#include <string>
#include <utility>

namespace zephrin {

struct BridgeImageBundleValidator;

class BridgeValidatedImagePage {
public:
    const BridgeImageBundleManifest::Page& page() const { return page_; }
    const std::string& partName() const { return partName_; }
    // The page body's bytes.
    const std::string& data() const { return data_; }

    friend bool operator==(const BridgeValidatedImagePage&, const BridgeValidatedImagePage&) = default;

private:
    friend struct BridgeImageBundleValidator;
    BridgeValidatedImagePage(BridgeImageBundleManifest::Page page, std::string partName, std::string data)
        : page_(std::move(page)), partName_(std::move(partName)), data_(std::move(data)) {}

    BridgeImageBundleManifest::Page page_;
    std::string partName_;
    std::string data_;
};

} // namespace zephrin
