/*
 * Forces the resource bundle lookup and both process profiles to load eagerly.
 */
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityProfileLoader.hpp"

#include "ZephrinBridgeCore/PrintQualityControl/BridgeCoreResourceBundle.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/DriverFamilyMenuDictionary.hpp"
#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityTicketStrategyCatalog.hpp"

namespace zephrin::PrintQualityProfileLoader {

void loadProcessProfiles() {
    // The bundle comes first, so a missing bundle throws before either profile is touched.
    BridgeCoreResourceBundle::shared();
    // The results are discarded; these calls exist only for their first-use loading.
    DriverFamilyMenuDictionary::profile();
    PrintQualityTicketStrategyCatalog::profile();
}

} // namespace zephrin::PrintQualityProfileLoader
