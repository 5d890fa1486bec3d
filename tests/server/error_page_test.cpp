// The error page, its messages and the page scripts; scripts are run by a real JavaScript
// engine (node) to show that the escaping round-trips.
#include "server/error_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process.h"
#include "server_test_support.h"
#include "unshowable_path.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;

// UTF-8 bytes of U+2014, the em dash in the page and the messages.
const std::string kDash = "\xE2\x80\x94";

// Splits at '\n', keeping the piece after the last newline, so "a\n" gives {"a", ""}. Passing npos
// as the length takes the rest of the text.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// 64-bit FNV-1a: xor in each byte, then multiply by the FNV prime. The cast to unsigned char keeps
// bytes above 0x7F from being sign-extended.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

TEST(ErrorPageTemplate, SeventeenLinesOf1224BytesAroundThreeHoles) {
  const std::string_view t = ERROR_PAGE_TEMPLATE;
  const auto lines = split_lines(t);
  ASSERT_EQ(lines.size(), 17u);
  std::size_t holes = 0;
  // Searching again from at + 2 counts each "{}" once, even when two holes sit side by side.
  for (std::size_t at = t.find("{}"); at != std::string_view::npos; at = t.find("{}", at + 2)) {
    ++holes;
  }
  EXPECT_EQ(holes, 3u);
  EXPECT_EQ(t.size() - 2 * holes, 1224u);
  const int indent[17] = {0, 8, 10, 10, 10, 10, 10, 10, 10, 8, 8, 10, 10, 10, 10, 10, 8};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].find_first_not_of(' '), static_cast<std::size_t>(indent[i]));
    EXPECT_NE(lines[i].back(), ' ');
    EXPECT_EQ(lines[i].find_first_of("\t\r"), std::string::npos);
    std::string without_dash = lines[i];
    // Every dash is removed first so that the ASCII check passes only if nothing else is above
    // 0x7F.
    for (std::size_t d; (d = without_dash.find(kDash)) != std::string::npos;) {
      without_dash.erase(d, kDash.size());
    }
    const bool ascii = std::all_of(without_dash.begin(), without_dash.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_TRUE(ascii);
    EXPECT_EQ(lines[i].find(kDash) != std::string::npos, i == 0 || i == 15);
  }
  EXPECT_EQ(lines[12], "          <p>{}</p>");
  EXPECT_EQ(lines[13], "          <p>Log files for support:<br><code>{}</code></p>");
  EXPECT_EQ(lines[15], "          <p class=\"version\">App version {} " + kDash +
                           " include this when reporting the issue</p>");
  // Every byte of the page as it was designed.
  EXPECT_EQ(fnv1a(t), 0x3849b46d6eed51d6ull);
}

TEST(LaunchErrorMessage, OneTextPerCase) {
  EXPECT_EQ(launch_error_message(ServerMissing{{"/a/server/server.js", "/b/server/server.js"}}),
            "The app's bundled server is missing. Checked: /a/server/server.js, "
            "/b/server/server.js. This usually means the install is corrupted " +
                kDash + " try reinstalling.");
  // A path that cannot be shown as text still appears, with U+FFFD where its undisplayable part
  // was.
  EXPECT_EQ(launch_error_message(ServerMissing{{unshowable_path()}}),
            "The app's bundled server is missing. Checked: /a\xEF\xBF\xBD. This usually means "
            "the install is corrupted " +
                kDash + " try reinstalling.");
  EXPECT_EQ(launch_error_message(SpawnFailed{"program not found"}),
            "Couldn't launch the app's local server (program not found). Antivirus or Windows "
            "Defender sometimes blocks this " +
                kDash + " check if it was quarantined, then try reinstalling.");
  EXPECT_EQ(launch_error_message(LogsUnwritable{"Not a directory (os error 20)"}),
            "Couldn't write startup logs (Not a directory (os error 20)). Check the app has "
            "permission to write to its data folder.");
  EXPECT_EQ(launch_error_message(NotResponding{}),
            "The app's local server started but didn't respond within 30 seconds.");
}

// The resource folder is usually the executable's folder: the search tries its paths twice,
// the page names them once, in search order.
TEST(LaunchErrorMessage, EachCheckedPathOnce) {
  // Duplicate paths are dropped and the first occurrence keeps its place, so four checked paths
  // are listed as two.
  EXPECT_EQ(launch_error_message(
                ServerMissing{{"/opt/q/server/server.js", "/opt/q/resources/server/server.js",
                               "/opt/q/server/server.js", "/opt/q/resources/server/server.js"}}),
            "The app's bundled server is missing. Checked: /opt/q/server/server.js, "
            "/opt/q/resources/server/server.js. This usually means the install is corrupted " +
                kDash + " try reinstalling.");
}

// ServerStopped's third field, when false, drops "during start-up", and empty stderr lines change
// the sentence to "wrote nothing". For PortTaken, an empty name or user is left out, and a missing
// process id gives the "whose id can't be read" wording.
TEST(LaunchErrorMessage, AServerThatStoppedOrAPortTakenByAnotherProgram) {
  struct Case {
    LaunchError error;
    std::string message;
  };
  const std::vector<Case> cases = {
      {ServerStopped{"exit code 1", "Error: Cannot find module 'x'\nRequire stack:"},
       "The app's local server stopped during start-up (exit code 1). The last lines of "
       "server-stderr.log: Error: Cannot find module 'x'\nRequire stack:"},
      {ServerStopped{"signal 9 (SIGKILL)", ""},
       "The app's local server stopped during start-up (signal 9 (SIGKILL)) and wrote nothing "
       "to server-stderr.log."},
      {ServerStopped{"exit code 3", "Error: gone", false},
       "The app's local server stopped (exit code 3). The last lines of server-stderr.log: "
       "Error: gone"},
      {ServerStopped{"signal 15 (SIGTERM)", "", false},
       "The app's local server stopped (signal 15 (SIGTERM)) and wrote nothing to "
       "server-stderr.log."},
      {PortTaken{3000, 4242, "python3", "ana"},
       "Port 3000 is used by another program (process 4242, python3, user ana), so the app's "
       "local server couldn't start. Close that program, then try again."},
      {PortTaken{3000, 4242, "", ""},
       "Port 3000 is used by another program (process 4242), so the app's local server "
       "couldn't start. Close that program, then try again."},
      {PortTaken{3000, std::nullopt, "", "nobody"},
       "Port 3000 is used by another program (a process of user nobody whose id can't be "
       "read), so the app's local server couldn't start. Close that program, then try again."},
      {PortTaken{3000, std::nullopt, "", ""},
       "Port 3000 is used by another program (a process whose id can't be read), so the app's "
       "local server couldn't start. Close that program, then try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_error_message(c.error), c.message);
}

// The server's own words and another program's name are outside text: never markup.
TEST(ErrorPageHtml, TheServersLastLinesAndTheOtherProgramsNameStayText) {
  // All five markup characters in the server's lines come out as character references, so no raw
  // "<img" survives.
  const std::string stopped = error_page_html(
      launch_error_message(ServerStopped{"exit code 1", "<img src=x onerror=alert(1)> & 'q'"}),
      "/logs", "0.1.28");
  EXPECT_NE(stopped.find("&lt;img src=x onerror=alert(1)&gt; &amp; &#39;q&#39;"),
            std::string::npos);
  EXPECT_EQ(stopped.find("<img"), std::string::npos);
  const std::string taken = error_page_html(
      launch_error_message(PortTaken{3000, 7, "<b>evil</b>", ""}), "/logs", "0.1.28");
  EXPECT_NE(taken.find("&lt;b&gt;evil&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(taken.find("<b>"), std::string::npos);
}

// The server's lines stay lines: a monospace block that scrolls, inside the message, each line
// still text. Every other message is its escaped text alone.
TEST(LaunchErrorHtml, AStoppedServersLinesInABlockOfTheirOwn) {
  // A stopped server with lines gets its escaped lead text, then a styled code block holding the
  // escaped lines, with their line feeds kept.
  const LaunchError stopped = ServerStopped{"exit code 1", "Error: <x> & 'y'\n    at z", false};
  const std::string html = launch_error_html(stopped);
  const std::string lead =
      "The app&#39;s local server stopped (exit code 1). The last lines of "
      "server-stderr.log:<code style=\"";
  // rfind with position 0 can only match at the start, so this checks that html begins with lead.
  EXPECT_EQ(html.rfind(lead, 0), 0u) << html;
  const std::size_t style_end = html.find("\">", lead.size());
  ASSERT_NE(style_end, std::string::npos);
  const std::string style = html.substr(lead.size(), style_end - lead.size());
  for (const char* rule :
       {"display: block", "white-space: pre", "overflow: auto", "monospace", "text-align: left"}) {
    EXPECT_NE(style.find(rule), std::string::npos) << rule;
  }
  EXPECT_EQ(html.substr(style_end + 2), "Error: &lt;x&gt; &amp; &#39;y&#39;\n    at z</code>");

  // Every other message, including a stopped server with no lines, is exactly its escaped plain
  // text.
  for (const LaunchError& plain :
       std::vector<LaunchError>{ServerStopped{"exit code 1", ""}, NotResponding{},
                                SpawnFailed{"<b>"}, PortTaken{3000, 1, "<i>", ""}}) {
    EXPECT_EQ(launch_error_html(plain), escape_html(launch_error_message(plain)));
  }
}

// Backslashes are doubled before quotes are escaped, so the backslash added for a quote stays
// single: "\'" becomes "\\\'". CR LF and LF become "\n", and a lone CR is dropped. Double quotes,
// tabs, control bytes and U+2028 pass through.
TEST(EscapeJsString, FourReplacementsInOrder) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a\\b", "a\\\\b"},
      {"it's", "it\\'s"},
      {"\\'", "\\\\\\'"},  // the added backslash stays single
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\nb"},
      {"a\rb", "ab"},
      {"\\n", "\\\\n"},
      {"\"\t\x01"
       "\xE2\x80\xA8"
       "\xE2\x80\x94",
       "\"\t\x01"
       "\xE2\x80\xA8"
       "\xE2\x80\x94"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(escape_js_string(c.in), c.out);
  }
}

TEST(EscapeHtml, CharacterReferencesForTheFiveMarkupCharacters) {
  EXPECT_EQ(escape_html("<a href=\"x\">Tom & 'Jerry'</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
  EXPECT_EQ(escape_html("C:\\plain path " + kDash), "C:\\plain path " + kDash);
}

TEST(PageScripts, NavigationToTheServerWithoutEscaping) {
  // The port is put in as a number, so the script needs no escaping.
  EXPECT_EQ(navigation_script(3000), "window.location.replace('http://127.0.0.1:3000')");
}

// What document.write receives when `script` runs in a page: the script is run by node with a
// stand-in document that records what is written.
std::vector<std::string> written_by(const std::string& script) {
  TempDir dir;
  // The script runs after a document object that records each write, then prints every written
  // string to stdout as JSON.
  write_file(dir / "page.js",
             "const out = [];\n"
             "const document = { open() {}, close() {}, write(s) { out.push(s); } };\n" +
                 script + "\nprocess.stdout.write(JSON.stringify(out));\n");
  auto run = platform::run_and_capture(kNode, {dir / "page.js"});
  if (!run) return {"node did not run: " + platform::io_error_text(run.error())};
  if (run->status.code != 0) return {"script failed: " + run->err};
  // A script that exits with code 0 but prints no valid JSON makes parse throw.
  return nlohmann::json::parse(run->out).get<std::vector<std::string>>();
}

std::size_t count_of(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// For every kind of error, node must write the page exactly once, equal to the page built directly
// in C++. The escaping therefore round-trips through a JavaScript string literal.
TEST(ErrorPageScript, WritesTheFilledPageForEveryCase) {
  const std::vector<LaunchError> cases = {
      ServerMissing{{"/opt/q/server/server.js", "/opt/q/resources/server/server.js"}},
      SpawnFailed{"program not found"},
      LogsUnwritable{"Permission denied (os error 13)"},
      NotResponding{},
      ServerStopped{"exit code 1", "it's <two>"},
      ServerStopped{"exit code 1", ""},
      PortTaken{3000, 4242, "node", "ana"}};
  for (const auto& error : cases) {
    SCOPED_TRACE(launch_error_message(error));
    const std::string script = error_page_script(error, "/home/ana/.local/share/q/logs", "0.1.28");
    EXPECT_EQ(script.rfind("document.open(); document.write('", 0), 0u);
    // 21 is the length of "'); document.close();".
    EXPECT_EQ(script.substr(script.size() - 21), "'); document.close();");
    const auto written = written_by(script);
    ASSERT_EQ(written.size(), 1u) << written.front();
    EXPECT_EQ(written[0], error_page_html_of(launch_error_html(error),
                                             "/home/ana/.local/share/q/logs", "0.1.28"));
    EXPECT_NE(written[0].find("<p>" + launch_error_html(error) + "</p>"), std::string::npos);
    EXPECT_NE(written[0].find("<code>/home/ana/.local/share/q/logs</code>"), std::string::npos);
    EXPECT_NE(written[0].find("App version 0.1.28 " + kDash), std::string::npos);
    // 16 line feeds separate the template's 17 lines; none of these messages adds any.
    EXPECT_EQ(count_of(written[0], '\n'), 16u);  // line feeds survive the script string
  }
}

// Markup, quotes, backslashes and CR LF in the folder, the error text and the version must all
// reach the page as text. Backslashes come back as written, CR is dropped, and LF stays.
TEST(ErrorPageScript, OutsideTextNeverBecomesMarkup) {
  const std::string hostile_dir = "/tmp/<script>alert('x')</script>&\"q\"\\back\\\\slash\r\nline";
  const LaunchError error = SpawnFailed{"<img src=x onerror=alert(1)> (os error 2)"};
  const auto written = written_by(error_page_script(error, hostile_dir, "0.1.28<b>"));
  ASSERT_EQ(written.size(), 1u) << written.front();
  const std::string& page = written[0];
  EXPECT_NE(page.find("<code>/tmp/&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;q&quot;"
                      "\\back\\\\slash\nline</code>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("(&lt;img src=x onerror=alert(1)&gt; (os error 2))"), std::string::npos);
  EXPECT_NE(page.find("App version 0.1.28&lt;b&gt; "), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
  // The only markup is the template's own.
  EXPECT_EQ(count_of(page, '<'), count_of(ERROR_PAGE_TEMPLATE, '<'));
  EXPECT_EQ(count_of(page, '>'), count_of(ERROR_PAGE_TEMPLATE, '>'));
}

}  // namespace
}  // namespace qv::server
