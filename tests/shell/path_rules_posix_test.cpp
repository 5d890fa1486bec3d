/*
 * Checks the POSIX path rules against a table of rows, each giving the expected basename, dirname,
 * extension, absoluteness and normalized form. Further tests pin how basename cuts an extension
 * and how join normalizes its result.
 */
#include <gtest/gtest.h>

#include "path_rules_cases.h"

namespace qv::shell::plugins::path_rules {
namespace {

TEST(PathRulesPosix, Components) {
  // Some rows pin edges: dirname keeps repeated separators, which normalize collapses. ".." at the
  // root stays at the root ("/../../x" gives "/x"), while a relative path keeps its leading "..".
  // A trailing separator survives normalize.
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
  expect_components(cases);
}

// The extension is cut only when it matches and leaves something behind: ".pdf" stays whole. A
// trailing separator is dropped first, so "report.pdf/" minus "pdf" is "report.".
TEST(PathRulesPosix, BasenameCutsOnlyAMatchingShorterExtension) {
  EXPECT_EQ(basename("/x/report.pdf", ".pdf"), "report");
  EXPECT_EQ(basename("/x/report.pdf", ".txt"), "report.pdf");
  EXPECT_EQ(basename("/x/.pdf", ".pdf"), ".pdf");
  EXPECT_EQ(basename("/x/report.pdf/", "pdf"), "report.");
}

// join skips empty parts and normalizes the result: nothing at all gives ".", and "/" then ".."
// stays "/".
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
