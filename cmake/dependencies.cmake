# The libraries the project builds on, as the targets qv_brotli, nlohmann_json::nlohmann_json
# and (with the tests) GTest::gtest, GTest::gtest_main and GTest::gmock. The build machine has
# them as Debian packages; a cross build makes them for the target system (cross_dependencies).
find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/cross_dependencies.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
add_library(qv_brotli INTERFACE)
target_link_libraries(qv_brotli INTERFACE PkgConfig::BROTLI)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
