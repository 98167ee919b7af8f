/*
 * Derives the companion apps' configuration from the runtime defaults and a home folder. It also
 * builds service addresses by keeping a base URL's scheme, host and port and replacing its path,
 * query and fragment.
 */
#include "ZephrinMacControlSurface/Contracts/MacControlConfiguration.hpp"
#include "ZephrinMacControlSurface/Contracts/MacControlEndpointBuilder.hpp"

#include "ZephrinBridgeShared/BridgeAPIConstants.hpp"

namespace zephrin {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// $XDG_CONFIG_HOME when it holds an absolute path, else ~/.config.
std::filesystem::path configurationHome(const std::filesystem::path& home, const EnvironmentLookup& environment) {
    // For example, XDG_CONFIG_HOME "/tmp/cfg" gives /tmp/cfg, while an unset, empty or relative
    // value such as "cfg" falls back to <home>/.config.
    if (const auto value = environment("XDG_CONFIG_HOME"); value && !value->empty() && value->front() == '/') return *value;
    return home / ".config";
}

} // namespace

MacControlConfiguration MacControlConfiguration::live(const BridgeRuntimeDefaults& defaults,
                                                      const std::filesystem::path& homeDirectory,
                                                      const EnvironmentLookup& environment) {
    // The service's own folder rules, with the home folder given here.
    const EnvironmentLookup withHome = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "HOME") return homeDirectory.string();
        return environment(name);
    };
    MacControlConfiguration configuration;
    configuration.bridgeLabel = defaults.serviceLabel;
    configuration.bridgeVersion = defaults.version;
    configuration.maxVisiblePrinters = defaults.maxVisiblePrinters;
    configuration.defaultHealthURL = QUrl(qText(defaults.defaultHealthURL()), QUrl::StrictMode);
    configuration.defaultLocalPrintersURL = QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(defaults.defaultPort) +
                                                 qText(BridgeAPIConstants::LocalControlPath::printers));
    configuration.guideURL = QUrl(qText(defaults.guideURL));
    configuration.appSupportPath = ServiceDirectories::resolve(withHome).dataDirectory;
    configuration.controlPanelAppURL = homeDirectory / programFolder / controlProgramName;
    // For a label "x" with no usable XDG_CONFIG_HOME, this gives
    // <home>/.config/systemd/user/x.service. Only this path takes its home from the environment
    // lookup; the data folder uses withHome.
    configuration.launchAgentPlistURL =
        configurationHome(homeDirectory, environment) / "systemd" / "user" / (defaults.serviceLabel + ".service");
    return configuration;
}

void MacControlConfiguration::locateGuide(const ResourceSearchContext& context) {
    // When no guide file is found, guideURL keeps the address taken from the defaults.
    if (const auto guide = BridgeResourceLocator::guideFile(context)) guideURL = QUrl::fromLocalFile(QString::fromStdString(guide->string()));
}

namespace MacControlEndpointBuilder {

std::optional<QUrl> url(const QUrl& baseHealthURL, std::string_view path, const std::vector<QueryItem>& queryItems) {
    // A relative or invalid base yields none, since there would be no host to keep.
    if (!baseHealthURL.isValid() || baseHealthURL.isRelative()) return std::nullopt;
    QUrl result = baseHealthURL;
    result.setPath(qText(path), QUrl::StrictMode);
    if (queryItems.empty()) {
        // Clears any query the base carried, so only the given items can appear.
        result.setQuery(QString());
    } else {
        QByteArray query;
        for (const auto& [name, value] : queryItems) {
            if (!query.isEmpty()) query += '&';
            // Names and values are percent-encoded and pairs are joined with '&'. For example,
            // {"q", "a b&c"} and {"n", "1"} give "q=a%20b%26c&n=1".
            query += QByteArray::fromStdString(name).toPercentEncoding() + '=' + QByteArray::fromStdString(value).toPercentEncoding();
        }
        // After encoding the bytes are plain ASCII, so Latin-1 decoding keeps them unchanged.
        result.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    result.setFragment(QString());
    // A path or query that StrictMode rejects leaves the URL invalid, which yields none.
    if (!result.isValid()) return std::nullopt;
    return result;
}

} // namespace MacControlEndpointBuilder
} // namespace zephrin
