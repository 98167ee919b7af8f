// Where the bridge service keeps its files: the data folder (state files, the paired-device store,
// the helper identity) and the log folder, after the XDG base-directory rules. The environment is
// read through an injectable lookup so tests can point both folders at a folder of their own.
// A plain value; safe to copy and share.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephrin {

// Gives the value of an environment variable, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (getenv). Safe while nothing in the process changes the environment.
EnvironmentLookup processEnvironment();

// The user's home folder: $HOME when it holds an absolute path, else the user's entry in the password
// database; none when neither gives one.
std::optional<std::filesystem::path> homeDirectory(const EnvironmentLookup& environment = processEnvironment());

// No home folder could be found for the service's folders.
class ServiceDirectoriesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServiceDirectories {
    // The name of the service's own folder inside the data and the state folders.
    static constexpr std::string_view serviceFolderName = "ZephrinDodIzozud";

    // $XDG_DATA_HOME/ZephrinDodIzozud, else ~/.local/share/ZephrinDodIzozud.
    std::filesystem::path dataDirectory;
    // $XDG_STATE_HOME/ZephrinDodIzozud, else ~/.local/state/ZephrinDodIzozud.
    std::filesystem::path logDirectory;

    // The folders for this environment. An XDG variable counts only when it holds an absolute path;
    // the home folder is $HOME when absolute, else the user's entry in the password database.
    // Throws ServiceDirectoriesError when a folder depends on a home folder that cannot be found.
    static ServiceDirectories resolve(const EnvironmentLookup& environment = processEnvironment());

    friend bool operator==(const ServiceDirectories&, const ServiceDirectories&) = default;
};

} // namespace zephrin
