# The libraries of a cross build, made for the target system from sources on the build machine:
# - brotli from its source tree (QV_BROTLI_SOURCE_DIR, e.g. Debian's source package unpacked
#   by tools/test-windows.sh), built as one static library;
# - nlohmann_json, header-only: the build machine's headers, reached through a folder that holds
#   nothing else, so that the target compiler never sees the build machine's other headers;
# - GoogleTest from its sources (QV_GOOGLETEST_SOURCE_DIR; Debian's googletest package).
set(QV_BROTLI_SOURCE_DIR "" CACHE PATH "brotli sources to build for the target system")
set(QV_NLOHMANN_JSON_INCLUDE_DIR /usr/include CACHE PATH "Folder that holds nlohmann/json.hpp")
set(QV_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

if(NOT EXISTS "${QV_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h")
  message(FATAL_ERROR "QV_BROTLI_SOURCE_DIR must name brotli's source tree (c/include/brotli)")
endif()
file(GLOB qv_brotli_sources CONFIGURE_DEPENDS
  ${QV_BROTLI_SOURCE_DIR}/c/common/*.c ${QV_BROTLI_SOURCE_DIR}/c/dec/*.c
  ${QV_BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(qv_brotli STATIC ${qv_brotli_sources})
target_include_directories(qv_brotli SYSTEM PUBLIC ${QV_BROTLI_SOURCE_DIR}/c/include)
# Third-party code: its warnings are not ours to fix.
target_compile_options(qv_brotli PRIVATE -w)

if(NOT EXISTS "${QV_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann/json.hpp")
  message(FATAL_ERROR "no nlohmann/json.hpp in ${QV_NLOHMANN_JSON_INCLUDE_DIR}")
endif()
set(qv_json_include ${CMAKE_BINARY_DIR}/cross-include/json)
file(MAKE_DIRECTORY ${qv_json_include})
file(CREATE_LINK ${QV_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${qv_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${qv_json_include}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${qv_json_include})

if(QV_BUILD_TESTS)
  if(NOT EXISTS "${QV_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "QV_GOOGLETEST_SOURCE_DIR must name GoogleTest's sources")
  endif()
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QV_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
