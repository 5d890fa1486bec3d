#pragma once
// The handles that the platform's public classes keep as integers (FileHandle, TcpStream), and
// back: a HANDLE or SOCKET is never negative, so -1 can stand for "none" in both forms.

#include <cstdint>

#include "platform/win/windows_api.h"

namespace qv::platform::win {

inline HANDLE to_handle(long long native) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(native));
}

inline long long from_handle(HANDLE handle) {
  return static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace qv::platform::win
