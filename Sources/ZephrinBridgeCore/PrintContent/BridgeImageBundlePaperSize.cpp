#include "ZephrinBridgeCore/PrintContent/BridgeImageBundlePaperSize.hpp"

namespace zephrin::BridgeImageBundlePaperSize {

const std::map<std::string, double, std::less<>>& portraitAspectByPaperSize() {
    // Each quotient is a correctly rounded double division of the paper's sides in millimetres.
    static const std::map<std::string, double, std::less<>> table{
        {std::string(oneInch), 25.0 / 35.0},      {std::string(twoInch), 35.0 / 49.0},
        {std::string(threeInch), 64.0 / 89.0},    {std::string(fourInch), 76.0 / 102.0},
        {std::string(fiveInch), 89.0 / 127.0},    {std::string(fourBySix), 102.0 / 152.0},
        {std::string(fiveBySeven), 127.0 / 178.0}, {std::string(a4), 210.0 / 297.0},
    };
    return table;
}

} // namespace zephrin::BridgeImageBundlePaperSize
