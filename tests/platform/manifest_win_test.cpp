// What the system makes of the launcher's application manifest, in a program that carries it.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "platform/win/windows_api.h"

namespace {

TEST(ApplicationManifest, NarrowApiSpeaksUtf8) {
  EXPECT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
}

// The version 6 assembly lives in the side-by-side store; without the manifest the system
// folder's version 5 is loaded. (Wine's version 6 reports 5 from DllGetVersion.)
TEST(ApplicationManifest, CommonControlsSixAreBound) {
  HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(comctl, path.data(), MAX_PATH));
  for (auto& c : path) c = static_cast<wchar_t>(::towlower(c));
  EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << ::testing::PrintToString(path);
  EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
            std::wstring::npos)
      << ::testing::PrintToString(path);
}

TEST(ApplicationManifest, TheProcessIsDpiAware) {
  EXPECT_TRUE(::IsProcessDPIAware());
}

}  // namespace
