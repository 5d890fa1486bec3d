// The last lines of a real log file, as the error page shows them.
#include "server/server_logs.h"

#include <gtest/gtest.h>

#include "server_test_support.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;

TEST(LastLines, TheEndOfTheFileInWholeLines) {
  struct Case {
    std::string content;
    std::size_t lines, bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", 12, 4096, ""},
      {"\n\n  \n", 12, 4096, ""},
      {"one\n", 12, 4096, "one"},
      {"one\ntwo\nthree\n\n", 2, 4096, "two\nthree"},
      {"one\r\ntwo\r\n", 12, 4096, "one\ntwo"},
      {"no line feed at the end", 12, 4096, "no line feed at the end"},
      // Only whole lines of the last bytes: "cut line" is cut, so left out.
      {"first\na cut line\nlast\n", 12, 10, "last"},
      {"bad \xFF byte\n", 12, 4096, "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "log", c.content);
    EXPECT_EQ(last_lines(dir / "log", c.lines, c.bytes), c.expected) << c.content;
  }
  TempDir dir;
  EXPECT_EQ(last_lines(dir / "missing", 12, 4096), "");
}

}  // namespace
}  // namespace qv::server
