#pragma once
// The Windows API as the platform layer includes it: Winsock before <windows.h> (which would
// otherwise pull in the old winsock.h), without the min/max macros and the rarely used parts.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on
