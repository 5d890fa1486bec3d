#pragma once
// EMBEDDED_ASSETS: the start page "/index.html", compressed into the executable at build time.
// No content-security hashes.

#include "shell/assets/asset_table.h"

namespace qv::launcher {

// A value over constant data; making it allocates nothing.
shell::assets::AssetTable make_embedded_assets();

}  // namespace qv::launcher
