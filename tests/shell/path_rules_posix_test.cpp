#include <gtest/gtest.h>

#include "shell/plugins/path_rules.h"

namespace qv::shell::plugins::path_rules {
namespace {

struct Case {
  const char* path;
  const char* basename;
  const char* dirname;
  const char* extname;
  bool absolute;
  const char* normalized;
};

TEST(PathRulesPosix, Components) {
  const Case cases[] = {
      {"/usr/lib/app.tar.gz", "app.tar.gz", "/usr/lib", ".gz", true, "/usr/lib/app.tar.gz"},
      {"/usr/lib/", "lib", "/usr", "", true, "/usr/lib/"},
      {"/", "", "/", "", true, "/"},
      {"", "", ".", "", false, "."},
      {"file", "file", ".", "", false, "file"},
      {".profile", ".profile", ".", "", false, ".profile"},
      {"dir/.profile.bak", ".profile.bak", "dir", ".bak", false, "dir/.profile.bak"},
      {"name.", "name.", ".", ".", false, "name."},
      {"a//b///c", "c", "a//b", "", false, "a/b/c"},
      {"/a", "a", "/", "", true, "/a"},
      {"./a/../b/./c.txt", "c.txt", "./a/../b/.", ".txt", false, "b/c.txt"},
      {"../../x", "x", "../..", "", false, "../../x"},
      {"/../../x", "x", "/../..", "", true, "/x"},
      {"a/..", "..", "a", "", false, "."},
      {"a/b/../../..", "..", "a/b/../..", "", false, ".."},
      {"./", ".", ".", "", false, "./"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(basename(c.path, ""), c.basename);
    EXPECT_EQ(dirname(c.path), c.dirname);
    EXPECT_EQ(extname(c.path), c.extname);
    EXPECT_EQ(is_absolute(c.path), c.absolute);
    EXPECT_EQ(normalize(c.path), c.normalized);
  }
}

TEST(PathRulesPosix, BasenameCutsOnlyAMatchingShorterExtension) {
  EXPECT_EQ(basename("/x/report.pdf", ".pdf"), "report");
  EXPECT_EQ(basename("/x/report.pdf", ".txt"), "report.pdf");
  EXPECT_EQ(basename("/x/.pdf", ".pdf"), ".pdf");
  EXPECT_EQ(basename("/x/report.pdf/", "pdf"), "report.");
}

TEST(PathRulesPosix, JoinNormalises) {
  EXPECT_EQ(join({}), ".");
  EXPECT_EQ(join({"", ""}), ".");
  EXPECT_EQ(join({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(join({"a/", "/b"}), "a/b");
  EXPECT_EQ(join({"a", "", "b/"}), "a/b/");
  EXPECT_EQ(join({"/", ".."}), "/");
}

}  // namespace
}  // namespace qv::shell::plugins::path_rules
