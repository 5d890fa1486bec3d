// The last lines of a real log file, as the error page shows them.
#include "server/server_logs.h"

#include <gtest/gtest.h>

#include "server_test_support.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;

// Each case writes its content to a fresh file and reads it back with a line limit and a byte
// limit. The expectations show that trailing blank or whitespace-only lines are dropped, CRLF
// comes back as LF, and a last line without a line feed still counts. They also show that an
// invalid byte is replaced by a fixed sequence, not dropped.
TEST(LastLines, TheEndOfTheFileInWholeLines) {
  struct Case {
    std::string content;
    std::size_t lines, bytes;
    std::string expected;
  };
  // In the cut-line case the file is 22 bytes. Its last 10 are "line\nlast\n", so the piece before
  // the first line feed is a partial line and is discarded, leaving "last".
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
  // A new TempDir per case keeps each file separate, and streaming the content on failure
  // identifies the case.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "log", c.content);
    EXPECT_EQ(last_lines(dir / "log", c.lines, c.bytes), c.expected) << c.content;
  }
  // A file that does not exist yields empty text, not a failure.
  TempDir dir;
  EXPECT_EQ(last_lines(dir / "missing", 12, 4096), "");
}

// What Node.js writes when a module is missing: the line that says what failed lies 15 lines
// before the end.
constexpr const char* kMissingModuleTrace =
    "node:internal/modules/cjs/loader:1228\n"
    "  throw err;\n"
    "  ^\n"
    "\n"
    "Error: Cannot find module 'better-sqlite3'\n"
    "Require stack:\n"
    "- /opt/q/server/db.js\n"
    "- /opt/q/server/server.js\n"
    "    at Module._resolveFilename (node:internal/modules/cjs/loader:1225:15)\n"
    "    at Module._load (node:internal/modules/cjs/loader:1051:27)\n"
    "    at Module.require (node:internal/modules/cjs/loader:1311:19)\n"
    "    at require (node:internal/modules/helpers:179:18)\n"
    "    at Object.<anonymous> (/opt/q/server/db.js:1:18)\n"
    "    at Module._compile (node:internal/modules/cjs/loader:1469:14)\n"
    "    at Module._extensions..js (node:internal/modules/cjs/loader:1548:10)\n"
    "    at Module.load (node:internal/modules/cjs/loader:1288:32)\n"
    "    at Module._load (node:internal/modules/cjs/loader:1104:12)\n"
    "    at node:internal/main/run_main_module:28:49 {\n"
    "  code: 'MODULE_NOT_FOUND',\n"
    "  requireStack: [ '/opt/q/server/db.js', '/opt/q/server/server.js' ]\n"
    "}\n"
    "\n"
    "Node.js v20.11.0\n";

// The last `n` lines of the trace, as they stand.
std::string trace_tail(std::size_t n) {
  const std::string text = kMissingModuleTrace;
  // `at` always points at a line feed. The text is assumed to end with one.
  std::size_t at = text.size() - 1;  // the final line feed
  // Each step moves back to the line feed before the previous line. After n steps it sits just
  // before the nth line from the end. n must be below the trace's line count, or rfind returns
  // npos.
  for (std::size_t i = 0; i < n; ++i) at = text.rfind('\n', at - 1);
  // The length drops the final line feed. For n = 1 this is the last line alone.
  return text.substr(at + 1, text.size() - at - 2);
}

TEST(StderrExcerpt, TheLineThatSaysWhatFailedComesFirstWhenTheTailLeavesItOut) {
  const std::string mark = "\xE2\x80\xA6";
  struct Case {
    const char* what;
    std::string text;
    std::size_t lines, bytes;
    std::string expected;
  };
  // The trace has 23 lines and its Error line is the 19th from the end. A tail of 12 leaves it
  // out, so it is put first, followed by the mark. A tail of 19 starts with it, so it stays in
  // place.
  const std::vector<Case> cases = {
      {"a stack trace", kMissingModuleTrace, 12, 4096,
       "Error: Cannot find module 'better-sqlite3'\n" + mark + "\n" + trace_tail(12)},
      {"the line inside the tail stays where it is", kMissingModuleTrace, 19, 4096, trace_tail(19)},
      {"the line right before the tail: nothing left out",
       "a\nTypeError: x is not a function\nb\nc", 2, 4096, "TypeError: x is not a function\nb\nc"},
      {"the first such line, not a later one",
       "RangeError: first\nSqliteError: second\none\ntwo\nthree", 3, 4096,
       "RangeError: first\n" + mark + "\none\ntwo\nthree"},
      {"a lower-case error word", "npm error: code 1\nx\ny", 1, 4096,
       "npm error: code 1\n" + mark + "\ny"},
      {"an error word's end inside another word is none", "stderror: no\nterror: no\nx", 1, 4096,
       "x"},
      {"nothing reads like an error", "listening\nclosing\nbye", 2, 4096, "closing\nbye"},
      {"the tail is bounded in bytes too", "Error: boom\n" + std::string(50, 'a') + "\nend", 12, 10,
       "Error: boom\n" + mark + "\nend"},
      {"empty", "", 12, 4096, ""},
  };
  // SCOPED_TRACE labels any failure with the case's description, because the inputs alone are hard
  // to tell apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stderr_excerpt_of(c.text, c.lines, c.bytes), c.expected);
  }
}

// "Error: long ago" lies more than kStderrSearchBytes from the end, so the search misses it and
// finds the trace's Error line. The trailing "\r\n\n" is stripped, so the tail matches
// trace_tail(12) exactly.
TEST(StderrExcerpt, FromTheRealLogFile) {
  TempDir dir;
  // Earlier output that the search does not reach, then the trace.
  write_file(dir / "log", "Error: long ago\n" + std::string(kStderrSearchBytes, 'x') + "\n" +
                              kMissingModuleTrace + "\r\n\n");
  EXPECT_EQ(stderr_excerpt(dir / "log"),
            "Error: Cannot find module 'better-sqlite3'\n\xE2\x80\xA6\n" + trace_tail(12));
  // As with last_lines, a missing log gives empty text.
  EXPECT_EQ(stderr_excerpt(dir / "missing"), "");
}

}  // namespace
}  // namespace qv::server
