// Setting aside a state file that cannot be used (unreadable, corrupt or cut short), so the
// service can start afresh without destroying what was there: the file is renamed to
// "<name>.unreadable", replacing an earlier one. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace zephrin::UnreadableFile {

inline constexpr std::string_view suffix = ".unreadable";

// The name file is moved to.
std::filesystem::path asidePath(const std::filesystem::path& file);

// Moves file to asidePath(file); 0 when done or when there is no file, else the errno of the rename.
int setAside(const std::filesystem::path& file);

} // namespace zephrin::UnreadableFile
