#include "config/permission_manifests.h"

#include "config/permission_catalogue.h"

namespace qv::config {
namespace {

using shell::acl::Permission;
using shell::acl::PermissionManifest;
using shell::acl::PermissionSet;

PermissionManifest make_manifest(const ManifestData& data) {
  PermissionManifest manifest;
  manifest.default_set = PermissionSet{"default", "", data.default_set};
  manifest.permissions.reserve(2 * data.commands.size());
  // The allow- half sorts before the deny- half, and each half in command order, so every
  // insert appends.
  for (std::size_t i = 0; i < data.commands.size(); ++i) {
    Permission p;
    p.identifier = data.allow_ids[i];
    p.allow = data.commands.subspan(i, 1);
    manifest.permissions.insert(p.identifier, p);
  }
  for (std::size_t i = 0; i < data.commands.size(); ++i) {
    Permission p;
    p.identifier = data.deny_ids[i];
    p.deny = data.commands.subspan(i, 1);
    manifest.permissions.insert(p.identifier, p);
  }
  return manifest;
}

}  // namespace

shell::acl::PermissionManifests build_permission_manifests() {
  shell::acl::PermissionManifests manifests;
  manifests.reserve(kPermissionCatalogue.size());
  for (const ManifestData& data : kPermissionCatalogue) {
    manifests.insert(data.key, make_manifest(data));  // no key repeats: nothing comes back
  }
  return manifests;
}

}  // namespace qv::config
