#pragma once
// One row of a platform's path table and its check, shared by the POSIX and Windows tables.

#include <gtest/gtest.h>

#include <span>

#include "shell/plugins/path_rules.h"

namespace qv::shell::plugins::path_rules {

struct Case {
  const char* path;
  const char* basename;
  const char* dirname;
  const char* extname;
  bool absolute;
  const char* normalized;
};

inline void expect_components(std::span<const Case> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(basename(c.path, ""), c.basename);
    EXPECT_EQ(dirname(c.path), c.dirname);
    EXPECT_EQ(extname(c.path), c.extname);
    EXPECT_EQ(is_absolute(c.path), c.absolute);
    EXPECT_EQ(normalize(c.path), c.normalized);
  }
}

}  // namespace qv::shell::plugins::path_rules
