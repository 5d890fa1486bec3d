// The resources that every Windows executable of the project carries: the application icon
// group, reassembled from the executable's own resources, and the version information.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/icon/icon_resource.h"
#include "platform/paths.h"
#include "platform/win/windows_api.h"

namespace qv::platform {
namespace {

// Reads the whole file as raw bytes; a missing or unreadable file gives an empty vector, which the
// test below turns into a failure instead of a false match.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// The resource's bytes are rebuilt from the executable's icon group and must equal the .ico file
// byte for byte. A second lookup must return the same buffer. Ids other than the application
// icon's must find nothing.
TEST(IconResourceWin, GroupIsReassembledIntoTheIcoFileItCameFrom) {
  // The build copies icons/icon.ico beside the test executable.
  const auto ico = read_bytes(current_exe_path().value().parent_path() / L"icon.ico");
  ASSERT_FALSE(ico.empty());
  const auto resource = find_icon_resource(kApplicationIconId);
  ASSERT_TRUE(resource);
  EXPECT_EQ(std::vector<std::uint8_t>(resource->bytes.begin(), resource->bytes.end()), ico);
  // Found once, kept: the bytes stay where they are.
  EXPECT_EQ(find_icon_resource(kApplicationIconId)->bytes.data(), resource->bytes.data());
  // Each of these ids must give an empty result, so only kApplicationIconId names an icon group
  // here.
  for (const int id : {1, 0, -1, 32512 + 0x10000}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(find_icon_resource(id));
  }
}

// The override is process-wide state, so it is set back to nullopt at the end; later tests then
// see the system's metric again.
TEST(IconResourceWin, SystemIconSizeIsTheSystemsUnlessOverridden) {
  EXPECT_EQ(system_icon_size(), ::GetSystemMetrics(SM_CXICON));
  set_system_icon_size_override(20);
  EXPECT_EQ(system_icon_size(), 20);
  set_system_icon_size_override(std::nullopt);
  EXPECT_EQ(system_icon_size(), ::GetSystemMetrics(SM_CXICON));
}

// Reads one string from the first version block passed in. VerQueryValueW reports the length in
// characters with the terminating null counted, so length - 1 drops it: "0.1.28" comes back with
// length 7 and gives 6 characters. A failed query or a zero length gives an empty string.
std::wstring version_string(const std::vector<std::uint8_t>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// Reads the test executable's own version block: the size query comes first, then the block, then
// single values queried from it.
TEST(VersionResource, NamesTheProductAndItsVersion) {
  const std::wstring exe = current_exe_path().value().native();
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"ProductName"}) {
    EXPECT_EQ(version_string(info, name), L"quorvantelios");
  }
  EXPECT_EQ(version_string(info, L"FileVersion"), L"0.1.28");
  EXPECT_EQ(version_string(info, L"ProductVersion"), L"0.1.28");

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &fixed, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(numbers->dwFileVersionMS, (0u << 16) | 1u);
  EXPECT_EQ(numbers->dwFileVersionLS, (28u << 16) | 0u);
  EXPECT_EQ(numbers->dwProductVersionMS, (0u << 16) | 1u);
  EXPECT_EQ(numbers->dwProductVersionLS, (28u << 16) | 0u);
}

}  // namespace
}  // namespace qv::platform
