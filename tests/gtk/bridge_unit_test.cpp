// The UI side of the bridge without a display: decoding of the extension's messages, origin
// parsing with WebKit's parser, and window addresses.

#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/bridge_protocol.h"
#include "shell/gtk/frame_origin.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/own_origin_scheme.h"
#include "shell/gtk/page_bridge.h"

namespace qv::shell::gtk {
namespace {

// The frame fields come from the URI in the tuple, not from any label. The port is -1 because the
// address names none, and main_frame follows the tuple's boolean, here FALSE.
TEST(BridgeDecode, AcceptsTheExtensionsMessageAndParsesTheFrameItself) {
  GVariantRef params(g_variant_new("(ssb)", R"({"id":1,"cmd":"plugin:window|show","args":{}})",
                                   "quorvantelios://localhost/index.html", FALSE));
  // The second argument fills both window_label and webview_label.
  auto page = decode_bridge_params(params.get(), "main");
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->window_label, "main");
  EXPECT_EQ(page->webview_label, "main");
  EXPECT_EQ(page->frame_scheme, "quorvantelios");
  EXPECT_EQ(page->frame_host, "localhost");
  EXPECT_EQ(page->frame_port, -1);
  EXPECT_FALSE(page->main_frame);
  EXPECT_EQ(page->body, R"({"id":1,"cmd":"plugin:window|show","args":{}})");
}

TEST(BridgeDecode, RefusesWrongShapesAndOversizedBodies) {
  // One byte over and exactly at kMaxMessageBytes show that the cap is inclusive, so a body of
  // that length is accepted.
  const std::string big(bridge::kMaxMessageBytes + 1, 'x');
  const std::string at_limit(bridge::kMaxMessageBytes, 'x');
  struct Case {
    const char* name;
    // A null pointer stands for a message that carries no parameters.
    GVariant* params;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"no parameters", nullptr, bridge::kMalformedText},
      {"a bare string", g_variant_new_string("{}"), bridge::kMalformedText},
      {"wrong tuple", g_variant_new("(ss)", "{}", "quorvantelios://localhost/"),
       bridge::kMalformedText},
      {"flag not boolean", g_variant_new("(ssi)", "{}", "x:", 1), bridge::kMalformedText},
      {"over the cap", g_variant_new("(ssb)", big.c_str(), "quorvantelios://localhost/", TRUE),
       bridge::kTooLargeText},
      {"at the cap", g_variant_new("(ssb)", at_limit.c_str(), "quorvantelios://localhost/", TRUE),
       nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    GVariantRef params(c.params);
    auto page = decode_bridge_params(params.get(), "main");
    if (c.refusal) {
      ASSERT_FALSE(page.ok());
      // Only the refusal text is compared, so a wrongly shaped message refused for the size
      // reason, or the reverse, fails here.
      EXPECT_EQ(page.error().message, c.refusal);
    } else {
      EXPECT_TRUE(page.ok());
    }
  }
}

// The cases show the scheme and host lowercased, an explicit default port such as 80 reported as
// -1, brackets kept on an IPv6 host, and a host that merely begins with localhost kept whole as a
// different host.
TEST(FrameOrigin, ComesFromWebKitsParser) {
  struct Case {
    const char* uri;
    const char* scheme;
    const char* host;
    int port;
  } cases[] = {
      {"quorvantelios://localhost/index.html", "quorvantelios", "localhost", -1},
      {"QUORVANTELIOS://LocalHost/x", "quorvantelios", "localhost", -1},
      {"http://127.0.0.1:3000/", "http", "127.0.0.1", 3000},
      {"http://127.0.0.1:80/", "http", "127.0.0.1", -1},  // the scheme's default port
      {"https://example.com/a?b#c", "https", "example.com", -1},
      {"http://[::1]:8080/", "http", "[::1]", 8080},
      {"quorvantelios://localhost.evil.example/", "quorvantelios", "localhost.evil.example", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const FrameOrigin origin = parse_frame_origin(c.uri);
    EXPECT_EQ(origin.scheme, c.scheme);
    EXPECT_EQ(origin.host, c.host);
    EXPECT_EQ(origin.port, c.port);
  }
  // Only the exact scheme and host with no explicit port count. Any port, even 1, another host or
  // scheme, an address without a host, unparsable text or the empty string all give false.
  EXPECT_TRUE(
      is_own_origin("quorvantelios://localhost/index.html", kOwnOriginScheme, kOwnOriginHost));
  for (const char* other :
       {"quorvantelios://localhost:1/", "quorvantelios://other/", "http://localhost/",
        "about:blank", "data:text/html,x", "not a url", ""}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(is_own_origin(other, kOwnOriginScheme, kOwnOriginHost));
  }
}

TEST(WindowUrl, AppPathsLandOnTheOwnOrigin) {
  EXPECT_EQ(resolve_window_url("index.html"), "quorvantelios://localhost/index.html");
  EXPECT_EQ(resolve_window_url("/docs/a.html"), "quorvantelios://localhost/docs/a.html");
  EXPECT_EQ(resolve_window_url("http://127.0.0.1:3000"), "http://127.0.0.1:3000");
  EXPECT_EQ(resolve_window_url("quorvantelios://localhost/x"), "quorvantelios://localhost/x");
  EXPECT_EQ(resolve_window_url("a/b:c"), "quorvantelios://localhost/a/b:c");
}

}  // namespace
}  // namespace qv::shell::gtk
