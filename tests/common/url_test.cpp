#include "shell/common/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::shell {
namespace {

struct GoodCase {
  std::string_view input;
  std::string_view scheme, userinfo, host;
  std::optional<std::uint16_t> port;
  std::string_view path, query, fragment, text;
};

constexpr std::optional<std::uint16_t> kNoPort;

TEST(ParseUrl, SplitsAndNormalisesAcceptedAddresses) {
  const GoodCase cases[] = {
      {"http://127.0.0.1:3000", "http", "", "127.0.0.1", 3000, "/", "", "",
       "http://127.0.0.1:3000/"},
      {"http://qv.localhost/", "http", "", "qv.localhost", kNoPort, "/", "", "",
       "http://qv.localhost/"},
      // The part before '@' is userinfo: the host is evil.com.
      {"http://qv.localhost@evil.com/", "http", "qv.localhost", "evil.com", kNoPort, "/", "", "",
       "http://qv.localhost@evil.com/"},
      {"http://user:pa%20ss@host:8080/p", "http", "user:pa%20ss", "host", 8080, "/p", "", "",
       "http://user:pa%20ss@host:8080/p"},
      // A trailing dot keeps the host distinct.
      {"http://qv.localhost./", "http", "", "qv.localhost.", kNoPort, "/", "", "",
       "http://qv.localhost./"},
      {"HTTP://QV.LocalHost/Index.HTML", "http", "", "qv.localhost", kNoPort, "/Index.HTML", "", "",
       "http://qv.localhost/Index.HTML"},
      {"http://[::1]:3000/", "http", "", "[::1]", 3000, "/", "", "", "http://[::1]:3000/"},
      {"http://[2001:DB8::A]/", "http", "", "[2001:db8::a]", kNoPort, "/", "", "",
       "http://[2001:db8::a]/"},
      {"http://[::ffff:127.0.0.1]/", "http", "", "[::ffff:127.0.0.1]", kNoPort, "/", "", "",
       "http://[::ffff:127.0.0.1]/"},
      {"http://[1:2:3:4:5:6:7:8]/", "http", "", "[1:2:3:4:5:6:7:8]", kNoPort, "/", "", "",
       "http://[1:2:3:4:5:6:7:8]/"},
      {"https://example.com:443/a/b?x=1&y=2#frag", "https", "", "example.com", 443, "/a/b",
       "x=1&y=2", "frag", "https://example.com:443/a/b?x=1&y=2#frag"},
      {"http://h:0/", "http", "", "h", 0, "/", "", "", "http://h:0/"},
      {"http://h:65535/", "http", "", "h", 65535, "/", "", "", "http://h:65535/"},
      {"http://h:03000/", "http", "", "h", 3000, "/", "", "", "http://h:3000/"},
      {"http://h?q", "http", "", "h", kNoPort, "/", "q", "", "http://h/?q"},
      {"http://h#f", "http", "", "h", kNoPort, "/", "", "f", "http://h/#f"},
      {"http://h/?", "http", "", "h", kNoPort, "/", "", "", "http://h/?"},
      {"http://h/a?b?c/d#e?f/", "http", "", "h", kNoPort, "/a", "b?c/d", "e?f/",
       "http://h/a?b?c/d#e?f/"},
      {"http://255.255.255.255/", "http", "", "255.255.255.255", kNoPort, "/", "", "",
       "http://255.255.255.255/"},
      {"http://1a.example/", "http", "", "1a.example", kNoPort, "/", "", "", "http://1a.example/"},
      {"qv://localhost/index.html", "qv", "", "localhost", kNoPort, "/index.html", "", "",
       "qv://localhost/index.html"},
      {"qv://localhost", "qv", "", "localhost", kNoPort, "", "", "", "qv://localhost"},
      {"file:///etc/hosts", "file", "", "", kNoPort, "/etc/hosts", "", "", "file:///etc/hosts"},
      {"web+app.x-y://h/", "web+app.x-y", "", "h", kNoPort, "/", "", "", "web+app.x-y://h/"},
      {"http://h/a/../b", "http", "", "h", kNoPort, "/a/../b", "", "", "http://h/a/../b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->userinfo, c.userinfo);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->fragment, c.fragment);
    EXPECT_EQ(url->text, c.text);
  }
}

TEST(ParseUrl, RefusesAmbiguousOrMalformedAddresses) {
  constexpr std::string_view kBad[] = {
      "",
      "qv.localhost/index.html",     // no scheme
      "//qv.localhost/",             // no scheme
      "://qv.localhost/",            // empty scheme
      "1http://h/",                  // scheme must start with a letter
      "ht_tp://h/",                  // bad scheme character
      "mailto:someone@example.com",  // not hierarchical
      "http:/h/",
      "http://",
      "http:///path",  // empty host
      "https://:443/",
      "http://@h/",            // empty userinfo
      "http://a@b@evil.com/",  // two '@'
      "http://h:/",            // empty port
      "http://h:65536/",
      "http://h:99999999999999999999/",
      "http://h:-1/",
      "http://h:3000x/",
      "http://h:80:81/",
      "http://h /",
      " http://h/",
      "http://h/a b",
      "http://h/\t",
      "http://h/\x7F",
      "http://h\n/",
      "http://h\\evil.com/",
      "http://h/a\\b",
      "http://caf\xC3\xA9.example/",
      "http://h/\xC3\xA9",
      "http://a..b/",
      "http://.a/",
      "http://./",
      "http://a.b../",
      "http://ex%41mple.com/",  // escapes in the host
      "http://h/%",
      "http://h/%4",
      "http://h/%zz",
      "http://h/?%g0",
      "http://h/#a#b",
      "http://h/<script>",
      "http://h/a\"b",
      "http://h/{x}",
      "http://h|x/",
      "http://h!/",
      "http://127.1/",  // browsers read these as 127.0.0.1
      "http://2130706433/",
      "http://0x7f.0.0.1/",
      "http://0177.0.0.1/",
      "http://127.0.0.01/",
      "http://127.0.0.1./",
      "http://256.0.0.1/",
      "http://1.2.3.4.5/",
      "http://example.0x10/",
      "http://example.123/",
      "http://[::1/",
      "http://[::1]x/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1:2:3:4:5:6:7]/",
      "http://[1::2::3]/",
      "http://[:1]/",
      "http://[1:]/",
      "http://[12345::1]/",
      "http://[::1%25eth0]/",
      "http://[v1.abc]/",
      "http://[::ffff:127.1]/",
      "http://[::1.2.3.4:5]/",
      "http://[]/",
      "http://::1/",
      "file://:80/",
  };
  for (const auto text : kBad) {
    SCOPED_TRACE(text);
    auto url = parse_url(text);
    ASSERT_FALSE(url) << url->text;
    EXPECT_NE(url.error().message.find("invalid URL"), std::string::npos);
  }
}

TEST(ParseUrl, DefaultPorts) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("qv"), std::nullopt);
}

}  // namespace
}  // namespace qv::shell
