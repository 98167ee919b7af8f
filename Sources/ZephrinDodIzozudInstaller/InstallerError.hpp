// The installer's two errors: a script that ended with a non-zero status (domain
// "ZephrinDodIzozudInstaller.Command", the status as code, the script's own explanation as text) and
// a script that is not there (domain "ZephrinDodIzozudInstaller.Script", code 1). A plain value,
// thrown as an exception; its text is shown to the user as it stands.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace zephrin {

class InstallerError : public std::exception {
public:
    static constexpr std::string_view commandDomain = "ZephrinDodIzozudInstaller.Command";
    static constexpr std::string_view scriptDomain = "ZephrinDodIzozudInstaller.Script";

    InstallerError(std::string_view domain, int code, std::string localizedDescription)
        : domain_(domain), code_(code), localizedDescription_(std::move(localizedDescription)) {}

    // "没有找到 <name>，请重新下载Lumeko助手。"
    static InstallerError scriptNotFound(std::string_view name) {
        return InstallerError(scriptDomain, 1, "没有找到 " + std::string(name) + "，请重新下载Lumeko助手。");
    }

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& localizedDescription() const { return localizedDescription_; }
    const char* what() const noexcept override { return localizedDescription_.c_str(); }

private:
    std::string domain_;
    int code_;
    std::string localizedDescription_;
};

} // namespace zephrin
