/*
 * Turns each constant catalogue entry into a PermissionManifest, in catalogue order, and collects
 * them in a map keyed by manifest key. The default set and permission map view the catalogue's
 * constant data rather than copying it.
 */
#include "config/permission_manifests.h"

#include "config/permission_catalogue.h"

namespace qv::config {
namespace {

using shell::acl::PermissionManifest;
using shell::acl::PermissionSet;

PermissionManifest make_manifest(const ManifestData& data) {
  PermissionManifest manifest;
  // The manifest's default set is wrapped under the name "default", which other sets refer to as
  // "<key>:default".
  manifest.default_set = PermissionSet{"default", "", data.default_set};
  manifest.permissions = shell::acl::PermissionMap::over_constant(data.permissions);
  return manifest;
}

}  // namespace

shell::acl::PermissionManifests build_permission_manifests() {
  shell::acl::PermissionManifests manifests;
  // Sized for the twelve catalogue entries up front.
  manifests.reserve(kPermissionCatalogue.size());
  for (const ManifestData& data : kPermissionCatalogue) {
    manifests.insert(data.key, make_manifest(data));  // no key repeats: nothing comes back
  }
  return manifests;
}

}  // namespace qv::config
