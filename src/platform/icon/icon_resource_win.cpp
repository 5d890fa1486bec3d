#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/icon/icon_resource.h"
#include "platform/win/windows_api.h"

namespace qv::platform {
namespace {

constexpr int kNoOverride = INT_MIN;
std::atomic<int> icon_size_override{kNoOverride};

// An icon group resource (RT_GROUP_ICON) is the .ico directory with each image's file offset
// replaced by the id of the RT_ICON resource that holds it: 6 bytes of header, then 14 bytes a
// directory entry instead of 16.
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kGroupEntrySize = 14;
constexpr std::size_t kFileEntrySize = 16;

// RT_ICON and RT_GROUP_ICON in their wide forms, whatever UNICODE says.
constexpr WORD kIconType = 3;
constexpr WORD kIconGroupType = 14;

std::uint16_t read16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The bytes of one resource of the executable; an empty span when there is none. Resources
// are mapped with the image and stay valid for the life of the process.
std::span<const std::uint8_t> resource_bytes(int id, WORD type) {
  const HMODULE module = ::GetModuleHandleW(nullptr);
  const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(module, found);
  const DWORD size = ::SizeofResource(module, found);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr || size == 0) return {};
  return {static_cast<const std::uint8_t*>(data), size};
}

// The group in the .ico layout, or nothing when the group or one of its images is missing or
// cut short.
std::optional<std::vector<std::uint8_t>> assemble_ico(int id) {
  const auto group = resource_bytes(id, kIconGroupType);
  if (group.size() < kHeaderSize) return std::nullopt;
  const std::size_t count = read16(group.data() + 4);
  if (group.size() < kHeaderSize + count * kGroupEntrySize) return std::nullopt;

  std::vector<std::span<const std::uint8_t>> images;
  images.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = group.data() + kHeaderSize + i * kGroupEntrySize;
    const auto image = resource_bytes(read16(entry + 12), kIconType);
    if (image.empty()) return std::nullopt;
    images.push_back(image);
  }

  const std::size_t directory_size = kHeaderSize + count * kFileEntrySize;
  std::vector<std::uint8_t> ico(directory_size);
  std::copy(group.begin(), group.begin() + kHeaderSize, ico.begin());
  std::size_t offset = directory_size;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = group.data() + kHeaderSize + i * kGroupEntrySize;
    const std::size_t at = kHeaderSize + i * kFileEntrySize;
    // Width, height, colours, reserved, planes, bit count: as in the group.
    std::copy(entry, entry + 8, ico.begin() + static_cast<std::ptrdiff_t>(at));
    // The size the image really has, not the one the group claims.
    put32(ico, at + 8, static_cast<std::uint32_t>(images[i].size()));
    put32(ico, at + 12, static_cast<std::uint32_t>(offset));
    offset += images[i].size();
  }
  ico.reserve(offset);
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

}  // namespace

std::optional<IconResource> find_icon_resource(int id) {
  // Resource ids are 16 bits: a larger number would be cut down to some other id.
  if (id < 1 || id > 0xFFFF) return std::nullopt;
  // Assembled once per id and kept: the span handed out points into it.
  static std::mutex mutex;
  static std::map<int, std::optional<std::vector<std::uint8_t>>> assembled;
  const std::lock_guard lock(mutex);
  auto it = assembled.find(id);
  if (it == assembled.end()) it = assembled.emplace(id, assemble_ico(id)).first;
  if (!it->second) return std::nullopt;
  return IconResource{id, std::span<const std::uint8_t>(*it->second)};
}

int system_icon_size() {
  const int size = icon_size_override.load(std::memory_order_relaxed);
  return size == kNoOverride ? ::GetSystemMetrics(SM_CXICON) : size;
}

void set_system_icon_size_override(std::optional<int> size) {
  icon_size_override.store(size.value_or(kNoOverride), std::memory_order_relaxed);
}

}  // namespace qv::platform
