#pragma once
// The constant asset entries that qv_embed_assets generates from frontend-dist/ at build time.

#include <span>

#include "shell/assets/asset_table.h"

namespace qv::launcher::generated {

std::span<const shell::assets::AssetEntry> embedded_asset_entries();

}  // namespace qv::launcher::generated
