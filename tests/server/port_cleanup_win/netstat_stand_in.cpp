// Stands for netstat in the port clean-up test, found before the system's because it lies in
// the program's own folder: Wine's netstat lists no listeners with their process ids. It prints
// what Windows' "netstat -ano -p TCP" prints for the listener whose id is in "listener.pid"
// beside it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/windows_api.h"

int main() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::ifstream in(std::filesystem::path(self).parent_path() / "listener.pid");
  std::string pid;
  std::getline(in, pid);
  std::printf("\nActive Connections\n\n");
  std::printf("  Proto  Local Address          Foreign Address        State           PID\n");
  std::printf("  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       4\n");
  if (!pid.empty()) {
    std::printf("  TCP    127.0.0.1:3000         0.0.0.0:0              LISTENING       %s\n",
                pid.c_str());
  }
  return 0;
}
