#pragma once
// PERMISSION_MANIFESTS: the twelve manifests as the authority holds them, formed from the
// constant catalogue. Every text and list in it views constant data; the maps are the only
// allocations (one per non-empty map).

#include "shell/acl/permission.h"

namespace qv::config {

shell::acl::PermissionManifests build_permission_manifests();

}  // namespace qv::config
