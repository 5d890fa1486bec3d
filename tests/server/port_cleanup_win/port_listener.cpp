// Listens on 127.0.0.1:3000 like a server left behind by an earlier run, writes its process id to
// the file named by its argument (written beside and renamed), then waits to be ended.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/windows_api.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(3000);
  if (s == INVALID_SOCKET ||
      ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, 16) != 0) {
    return 4;
  }
  const std::filesystem::path done = argv[1];
  std::filesystem::path partial = done;
  partial += L".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << ::GetCurrentProcessId() << '\n';
  }
  std::filesystem::rename(partial, done);
  std::this_thread::sleep_for(std::chrono::minutes(5));
  return 0;
}
