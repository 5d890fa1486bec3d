# qv_warnings: the warnings every target of the project gets (also the host tools of a cross
# build, which are a project of their own).
option(QV_WERROR "Treat warnings as errors" OFF)
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# GCC 12 reports maybe-uninitialized and restrict falsely inside inlined std::string and
# std::optional code at -O2 (known compiler bugs); clang and the debug build keep checking.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(qv_warnings INTERFACE -Wno-maybe-uninitialized -Wno-restrict)
endif()
if(QV_WERROR)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()
