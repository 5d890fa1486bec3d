/*
 * TempFolder makes a uniquely named directory when constructed and deletes its whole tree when
 * destroyed. write_file fills files inside such a folder and creates any parent folders that are
 * missing.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/windows_api.h"

namespace qv::shell::win32::testing {

class TempFolder {
 public:
  TempFolder() {
    // The counter is shared by every TempFolder in the process, so names differ within one run;
    // the process id keeps concurrent test processes apart.
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / (L"qv-win32-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter));
      // create_directory returns false when the name already exists, so the loop moves on to the
      // next number.
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace qv::shell::win32::testing
