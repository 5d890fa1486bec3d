// The stand-in engine's own rules, which the end-to-end tests rely on: which launcher scripts it
// carries out, how it reads a web message as a string, which addresses a resource filter takes,
// and which sub-resources of a document it asks the host for.

#include <gtest/gtest.h>

#include "json_text.h"
#include "script_forms.h"
#include "webview.h"

namespace qv::standin {
namespace {

using Kind = ScriptEffect::Kind;

// Runs each script through script_effect and checks both kind and text; the text stays empty for
// Reload and Unknown.
TEST(StandinScripts, CarriesOutThePageChangingForms) {
  struct Case {
    const char* script;
    Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"window.location.replace('http://127.0.0.1:3000')", Kind::Navigate, "http://127.0.0.1:3000"},
      {"location.replace(\"http://a.localhost/x\");", Kind::Navigate, "http://a.localhost/x"},
      {"window.location.href = 'http://127.0.0.1:3000/'", Kind::Navigate, "http://127.0.0.1:3000/"},
      {"location = 'http://b/';;", Kind::Navigate, "http://b/"},
      {"window.location.assign('http://c/')", Kind::Navigate, "http://c/"},
      {"window.location.reload()", Kind::Reload, ""},
      {" location.reload(); ", Kind::Reload, ""},
      {"document.open(); document.write('<p>it\\'s \\\\ ok\\n</p>'); document.close();",
       Kind::WriteDocument, "<p>it's \\ ok\n</p>"},
      {"document.open();document.write(\"\\u00e9\\x41\");document.close()", Kind::WriteDocument,
       "\xC3\xA9"
       "A"},
      // Anything more is only recorded.
      {"window.location.replace('http://a/'); alert(1)", Kind::Unknown, ""},
      {"location.replace(url)", Kind::Unknown, ""},
      {"console.log('location.reload()')", Kind::Unknown, ""},
      {"document.write('x')", Kind::Unknown, ""},
      {"location.replace('unterminated)", Kind::Unknown, ""},
  };
  // Each Unknown row breaks one rule: code after the call fails rest_is_end, a bare name is no
  // string literal, the text does not start with location, document.write comes without
  // document.open, and a literal never closes.
  for (const Case& c : cases) {
    const ScriptEffect effect = script_effect(c.script);
    EXPECT_EQ(effect.kind, c.kind) << c.script;
    EXPECT_EQ(effect.text, c.text) << c.script;
  }
}

// The rows expect json_string_value to accept one JSON string, with white space around it and its
// escapes, and to join a surrogate pair into one four-byte sequence. It must refuse objects,
// numbers, unclosed or repeated strings and unknown escapes.
TEST(StandinJson, ReadsAStringMessageOnly) {
  struct Case {
    const char* json;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"\"plain\"", "plain"},
      {" \"a\\nb\\\"c\\\\\" ", "a\nb\"c\\"},
      {"\"\\u00e9\\ud83d\\ude00\"", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"{\"cmd\":\"x\"}", std::nullopt},
      {"42", std::nullopt},
      {"\"open", std::nullopt},
      {"\"a\" \"b\"", std::nullopt},
      {"\"bad \\q escape\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string_value(c.json), c.value) << c.json;
  EXPECT_EQ(json_quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

// The rows expect the star to match any run, including an empty one, while the rest of the pattern
// must match exactly to its end. A missing final slash, another host, or an extra label after
// localhost each fails.
TEST(StandinFilters, StarStandsForAnyRun) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* uri;
    bool matches;
  };
  const Case cases[] = {
      {L"http://quorvantelios.localhost/*", L"http://quorvantelios.localhost/", true},
      {L"http://quorvantelios.localhost/*", L"http://quorvantelios.localhost/a/b.js?x", true},
      {L"http://quorvantelios.localhost/*", L"http://quorvantelios.localhost", false},
      {L"http://quorvantelios.localhost/*", L"http://127.0.0.1:3000/", false},
      {L"http://quorvantelios.localhost/*", L"http://quorvantelios.localhost.evil/", false},
      {L"*", L"anything", true},
      {L"http://*.localhost/*.css", L"http://a.localhost/x/y.css", true},
      {L"http://*.localhost/*.css", L"http://a.localhost/x/y.cssx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_filter(c.pattern, c.uri), c.matches)
        << std::wstring(c.pattern).size() << " " << std::wstring(c.uri).size();
  }
}

// The expected list keeps document order and resolves each address against the page. A leading
// slash resolves against its origin, a bare name against its directory, and a leading // keeps its
// scheme. The page's query is dropped, tag names match in any case, and single quotes are read.
// The inline script and the data: image ask for nothing. The icon link gets the OTHER context.
TEST(StandinDocuments, AsksForTheSubresourcesADocumentNames) {
  const std::string html =
      "<html><head><link rel=\"stylesheet\" href=\"/assets/app.css\">"
      "<link rel=\"icon\" href='favicon.ico'><SCRIPT type=\"module\" src=\"main.js\"></SCRIPT>"
      "<script>inline()</script></head><body><img alt=\"\" src=\"//other.localhost/i.png\">"
      "<img src=\"data:image/png;base64,AA\"><script src=\"http://x.localhost/abs.js\"></script>"
      "</body></html>";
  const auto found = subresources_of(html, L"http://app.localhost/pages/index.html?q=1");
  const std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> expected = {
      {L"http://app.localhost/assets/app.css", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {L"http://app.localhost/pages/favicon.ico", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER},
      {L"http://app.localhost/pages/main.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {L"http://other.localhost/i.png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {L"http://x.localhost/abs.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace qv::standin
