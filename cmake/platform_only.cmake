# The build of QV_PLATFORM_ONLY: the base and platform layers and their tests, nothing that
# needs GTK, brotli or JSON. Included by the top-level CMakeLists.txt, which returns after it.
find_package(Threads REQUIRED)

# A cross build finds no GoogleTest for the target system; QV_GOOGLETEST_SOURCE_DIR (Debian's
# googletest package puts it in /usr/src/googletest) builds it from source instead.
set(QV_GOOGLETEST_SOURCE_DIR "" CACHE PATH "GoogleTest sources to build instead of find_package")

if(QV_BUILD_TESTS)
  enable_testing()
  if(QV_GOOGLETEST_SOURCE_DIR)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QV_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

add_subdirectory(src/base)
add_subdirectory(src/platform)
if(QV_BUILD_TESTS)
  include_directories(${PROJECT_SOURCE_DIR}/tests)  # "support/...", as tests/CMakeLists.txt has it
  add_subdirectory(tests/platform)
  if(QV_OS STREQUAL "win")
    add_subdirectory(tests/win32/installer)
  endif()
endif()
