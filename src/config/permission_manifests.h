#pragma once
// PERMISSION_MANIFESTS: the twelve manifests as the authority holds them, formed from the
// constant catalogue. Every text, list and permission map in it views constant data; the map of
// the twelve manifests is the one allocation.

#include "shell/acl/permission.h"

namespace qv::config {

shell::acl::PermissionManifests build_permission_manifests();

}  // namespace qv::config
