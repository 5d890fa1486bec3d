#pragma once
// The icon groups that qv_embed_icons links into the executable at build time (Linux; Windows
// executables carry them as resources instead).

#include <span>

#include "platform/icon/icon_resource.h"

namespace qv::platform::generated {

std::span<const IconResource> embedded_icon_resources();

}  // namespace qv::platform::generated
