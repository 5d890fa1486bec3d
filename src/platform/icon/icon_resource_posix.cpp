/*
 * The Linux side of the icon lookup: groups come from the embedded build-time table, and the icon
 * size is 32 unless an override is stored.
 */
#include <atomic>
#include <climits>

#include "platform/icon/embedded_icon_resources.h"
#include "platform/icon/icon_resource.h"

namespace qv::platform {
namespace {

// INT_MIN marks no override; every other int is returned as set, including 0 and negatives.
constexpr int kNoOverride = INT_MIN;
constexpr int kDefaultIconSize = 32;
std::atomic<int> icon_size_override{kNoOverride};

}  // namespace

std::optional<IconResource> find_icon_resource(int id) {
  for (const IconResource& resource : generated::embedded_icon_resources()) {
    // The first group with the id wins.
    if (resource.id == id) return resource;
  }
  return std::nullopt;
}

int system_icon_size() {
  const int size = icon_size_override.load(std::memory_order_relaxed);
  return size == kNoOverride ? kDefaultIconSize : size;
}

void set_system_icon_size_override(std::optional<int> size) {
  // nullopt clears the override.
  icon_size_override.store(size.value_or(kNoOverride), std::memory_order_relaxed);
}

}  // namespace qv::platform
