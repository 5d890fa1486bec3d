#pragma once
// Icon resources of the running executable and the system's icon size. The per-OS part: on
// Linux the icon groups are constant data linked into the executable at build time
// (icon_resource_posix.cpp); on Windows they are the executable's RT_GROUP_ICON resources.

#include <cstdint>
#include <optional>
#include <span>

namespace qv::platform {

// The id under which the executable carries its application icon (Windows' IDI_APPLICATION).
inline constexpr int kApplicationIconId = 32512;

// One icon group in the layout of an .ico file: the directory, then the images it points to.
struct IconResource {
  int id = 0;
  std::span<const std::uint8_t> bytes;
};

// The icon group `id` of the running executable, or nothing when it carries none.
std::optional<IconResource> find_icon_resource(int id);

// The system's standard icon size in pixels, as the system reports it (it may report 0 or
// less; the loader then uses 32). Without a desktop toolkit to ask, Linux reports 32 unless
// the shell's backend has set an override from its toolkit.
int system_icon_size();
void set_system_icon_size_override(std::optional<int> size);

}  // namespace qv::platform
