// The folder that holds raster files while a render writes and reads them: "ZephrinDodIzozud" inside
// the user's own temporary folder. Stateless; safe from any thread. Used only inside the raster render
// module.
#pragma once

#include <filesystem>

namespace zephrin {

// Makes sure ${TMPDIR:-/tmp}/zephrin-<uid>/ZephrinDodIzozud exists and returns it. The per-user
// folder is created 0700 and must be a real folder owned by this user (its mode is reset to 0700).
// Throws std::system_error naming the folder when it cannot be made or is not ours.
std::filesystem::path rasterTemporaryDirectory();

} // namespace zephrin
