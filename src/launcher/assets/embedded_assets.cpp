/*
 * Builds the asset table from the generated embedded entries; its two other arguments stay empty.
 */
#include "launcher/assets/embedded_assets.h"

#include "launcher/assets/embedded_asset_data.h"

namespace qv::launcher {

shell::assets::AssetTable make_embedded_assets() {
  return shell::assets::AssetTable(generated::embedded_asset_entries(), {}, {});
}

}  // namespace qv::launcher
