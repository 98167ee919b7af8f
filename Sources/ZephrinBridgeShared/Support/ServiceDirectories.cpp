/*
 * Resolves the service's data and log folders from an injected environment lookup. Each folder
 * first tries its own XDG variable; if that is missing, empty or relative, it uses a home folder
 * joined with a fixed fallback. The home folder comes from $HOME, or else from the password
 * database entry for the current user. The two folders are resolved independently, so one may come
 * from an XDG variable and the other from home. An error is thrown only when a folder actually
 * needs the home folder and none can be found.
 */
#include "ZephrinBridgeShared/Support/ServiceDirectories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zephrin {
namespace fs = std::filesystem;

namespace {

// The variable's value when it is an absolute path; none otherwise.
std::optional<fs::path> absolutePath(const EnvironmentLookup& environment, std::string_view name) {
    const std::optional<std::string> value = environment(name);
    // An empty value counts as unset, so HOME="" behaves like an unset HOME.
    if (!value || value->empty()) return std::nullopt;
    fs::path path(*value);
    // A relative value such as "tmp/x" is rejected, so the caller falls back exactly as if the
    // variable were unset.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// The current user's home folder from the password database; none when it has no usable entry.
std::optional<fs::path> passwordDatabaseHome() {
    // sysconf returns -1 when the system states no size; 16384 bytes is used then.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A nonzero result, a null found (the user has no entry) or an entry without a home folder all
    // give none.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    fs::path home(found->pw_dir);
    // A relative pw_dir is treated like a missing one.
    if (!home.is_absolute()) return std::nullopt;
    return home;
}

// The folder for one XDG variable, or home followed by the fallback.
fs::path baseDirectory(const EnvironmentLookup& environment, std::string_view variable, const fs::path& fallback) {
    // The XDG variable wins even when HOME is set.
    if (auto path = absolutePath(environment, variable)) return *path;
    const std::optional<fs::path> home = homeDirectory(environment);
    if (!home) throw ServiceDirectoriesError("no home folder for the service's files: set HOME or " + std::string(variable));
    // For example, HOME=/home/a with fallback .local/share gives /home/a/.local/share.
    return *home / fallback;
}

} // namespace

std::optional<fs::path> homeDirectory(const EnvironmentLookup& environment) {
    // A relative or empty $HOME is skipped, and the password database is tried instead.
    if (auto home = absolutePath(environment, "HOME")) return home;
    return passwordDatabaseHome();
}

EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // The view is copied into a std::string because getenv needs a NUL-terminated name and a
        // string_view need not end in one.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        // The value is copied out at once, so it does not depend on getenv's storage after the
        // call.
        return std::string(value);
    };
}

// Braced initializers run in order, so the data folder is resolved first and its error, if any, is
// the one thrown. With XDG_DATA_HOME unset and HOME=/home/a, dataDirectory is /home/a/.local/share
// followed by serviceFolderName.
ServiceDirectories ServiceDirectories::resolve(const EnvironmentLookup& environment) {
    return ServiceDirectories{
        .dataDirectory = baseDirectory(environment, "XDG_DATA_HOME", fs::path(".local") / "share") / serviceFolderName,
        .logDirectory = baseDirectory(environment, "XDG_STATE_HOME", fs::path(".local") / "state") / serviceFolderName,
    };
}

} // namespace zephrin
