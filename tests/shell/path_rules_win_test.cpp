/*
 * Checks the Windows path rules against a table of cases and against direct calls. In each row of
 * the Components table the input comes first, then the expected results that expect_components
 * checks: last component, what precedes it, extension, a flag that is true only for rooted paths,
 * and the normalised form. The other tests call basename and join directly on a few inputs.
 */
#include <gtest/gtest.h>

#include "path_rules_cases.h"

namespace qv::shell::plugins::path_rules {
namespace {

// Drive-relative forms such as "C:a\\b" and bare "C:" carry false in the flag column, while "C:\\"
// and UNC shares carry true. Forward slashes and repeated separators come out as single
// backslashes in the last column, and ".." at a root is dropped, so "C:\\..\\x" gives "C:\\x".
TEST(PathRulesWindows, Components) {
  const Case cases[] = {
      {"C:\\Users\\app.tar.gz", "app.tar.gz", "C:\\Users", ".gz", true, "C:\\Users\\app.tar.gz"},
      {"C:\\", "", "C:\\", "", true, "C:\\"},
      {"c:/a/b/", "b", "c:/a", "", true, "c:\\a\\b\\"},
      {"C://a", "a", "C://", "", true, "C:\\a"},
      {"C:a\\b", "b", "C:a", "", false, "C:a\\b"},
      {"C:", "", "C:", "", false, "C:"},
      {"C:..\\x", "x", "C:..", "", false, "C:..\\x"},
      {"C:\\..\\x", "x", "C:\\..", "", true, "C:\\x"},
      {"\\\\server\\share\\dir\\f.txt", "f.txt", "\\\\server\\share\\dir", ".txt", true,
       "\\\\server\\share\\dir\\f.txt"},
      {"\\\\server\\share", "", "\\\\server\\share", "", true, "\\\\server\\share"},
      {"//server/share/../x", "x", "//server/share/..", "", true, "\\\\server\\share\\x"},
      // Three separators make no share: a plain root, written as one separator.
      {"\\\\\\x", "x", "\\\\\\", "", true, "\\x"},
      {"\\", "", "\\", "", true, "\\"},
      {"/", "", "/", "", true, "\\"},
      {"\\a\\..\\..\\b", "b", "\\a\\..\\..", "", true, "\\b"},
      {"", "", ".", "", false, "."},
      {"file", "file", ".", "", false, "file"},
      {".profile", ".profile", ".", "", false, ".profile"},
      {"dir\\.profile.bak", ".profile.bak", "dir", ".bak", false, "dir\\.profile.bak"},
      {"a/b\\c", "c", "a/b", "", false, "a\\b\\c"},
      {"a\\\\b///c", "c", "a\\\\b", "", false, "a\\b\\c"},
      {"..\\..\\x", "x", "..\\..", "", false, "..\\..\\x"},
      {"a\\..", "..", "a", "", false, "."},
      {".\\", ".", ".", "", false, ".\\"},
  };
  expect_components(cases);
}

// An extension is removed only when the name ends with it and is longer than it, so ".pdf" with
// ".pdf" stays whole. A trailing separator is ignored first, and the suffix need not start with a
// dot: "pdf" leaves "report.".
TEST(PathRulesWindows, BasenameCutsOnlyAMatchingShorterExtension) {
  EXPECT_EQ(basename("C:\\x\\report.pdf", ".pdf"), "report");
  EXPECT_EQ(basename("C:\\x\\report.pdf", ".txt"), "report.pdf");
  EXPECT_EQ(basename("C:\\x\\.pdf", ".pdf"), ".pdf");
  EXPECT_EQ(basename("C:/x/report.pdf/", "pdf"), "report.");
}

// join with no parts, or with only empty parts, gives ".". Empty parts are skipped and a trailing
// separator on the last part survives. ".." after a drive root stays at the root, and "\\\\server"
// joined with "share" forms a UNC share.
TEST(PathRulesWindows, JoinNormalises) {
  EXPECT_EQ(join({}), ".");
  EXPECT_EQ(join({"", ""}), ".");
  EXPECT_EQ(join({"C:\\a", "b", "..\\c"}), "C:\\a\\c");
  EXPECT_EQ(join({"a/", "/b"}), "a\\b");
  EXPECT_EQ(join({"a", "", "b/"}), "a\\b\\");
  EXPECT_EQ(join({"C:\\", ".."}), "C:\\");
  EXPECT_EQ(join({"\\\\server", "share", "x"}), "\\\\server\\share\\x");
}

}  // namespace
}  // namespace qv::shell::plugins::path_rules
