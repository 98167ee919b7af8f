// The addresses, labels and paths that both companion apps need, derived once from the shared
// runtime defaults and the user's folders: the service's loopback health and printer-list addresses,
// its systemd user unit (name and file), the data folder, the installed control program and the
// guide. Nothing here touches the disk or the network, except locateGuide. A plain value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <QUrl>

#include "ZephrinBridgeShared/BridgeResourceLocator.hpp"
#include "ZephrinBridgeShared/BridgeRuntimeDefaults.hpp"
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"

namespace zephrin {

struct MacControlConfiguration {
    std::string bridgeLabel;            // the service's label; its unit is "<bridgeLabel>.service"
    std::string bridgeVersion;
    std::int64_t maxVisiblePrinters = 0;
    QUrl defaultHealthURL;
    QUrl defaultLocalPrintersURL;
    QUrl guideURL;
    std::filesystem::path appSupportPath;        // the service's data folder
    std::filesystem::path controlPanelAppURL;    // the installed control program
    std::filesystem::path launchAgentPlistURL;   // the service's systemd user unit file

    // The folder under the home folder that holds the installed programs and scripts.
    static constexpr std::string_view programFolder = ".local/lib/ZephrinDodIzozud";
    static constexpr std::string_view controlProgramName = "ZephrinDodIzozudControl";

    // The configuration of a user whose home folder is homeDirectory: the data folder follows
    // $XDG_DATA_HOME and the unit file $XDG_CONFIG_HOME when they hold absolute paths. Throws
    // BridgeResourceError when the defaults give no valid health address, ServiceDirectoriesError
    // when homeDirectory is not absolute.
    static MacControlConfiguration live(const BridgeRuntimeDefaults& defaults, const std::filesystem::path& homeDirectory,
                                        const EnvironmentLookup& environment = processEnvironment());

    // Points guideURL at the guide file found where the program's resources are (a build folder,
    // then the installed resource folder, BridgeResourceLocator::guideFile); keeps the defaults'
    // address when there is none. Reads the disk.
    void locateGuide(const ResourceSearchContext& context);

    friend bool operator==(const MacControlConfiguration&, const MacControlConfiguration&) = default;
};

} // namespace zephrin
