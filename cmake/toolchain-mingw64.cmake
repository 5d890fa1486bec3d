# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which
# std::thread and std::mutex need). Everything is linked statically, so the executables run
# under Wine or on a bare Windows without any compiler DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(qv_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${qv_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${qv_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${qv_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${qv_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
