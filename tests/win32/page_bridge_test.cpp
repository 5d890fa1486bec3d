// The Windows bridge's judgement of senders and answers, and the own origin's request rules,
// apart from the engine: which document a call counts for, when an answer may still go out.

#include "shell/win32/page_bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "shell/win32/own_origin_request.h"

namespace qv::shell::win32 {
namespace {

// The own origin's start page, used by most cases as the document the frame shows.
constexpr const char* kStartPage = "http://quorvantelios.localhost/index.html";
// A page of another origin with an explicit port, used both as a sender and as a shown document
// that differs from the start page.
constexpr const char* kServerPage = "http://127.0.0.1:3000/";
// Its top-level id "t-1" is what TheAnswerCarriesTheCallsIdAndItsValue expects back as
// qvBridgeReply.
constexpr const char* kVersionCall = R"({"id":"t-1","cmd":"plugin:app|version","args":{}})";

// Null when receive judged the message Dropped, so ASSERT_NE on the result checks that the call
// was dispatched.
const Dispatch* dispatched(const Incoming& incoming) {
  return std::get_if<Dispatch>(&incoming);
}

// A bridge labelled "main" after one real, non-error commit. The sender and answer tests start
// from this state. Each call builds a new bridge, so cases share nothing.
PageBridge bridge_showing_start_page() {
  PageBridge bridge("main");
  bridge.document_committed(false);
  return bridge;
}

// Each case passes the same address as sender and shown document, so the call is dispatched and
// only the parsing of the sender is checked. Scheme and host come out lower-cased, a port left to
// its default is reported as -1, and frame_url keeps the address as written. A fresh bridge with
// no committed document still dispatches.
TEST(PageBridgeSender, TheSenderIsTheMessagesSourceWithItsParsedOrigin) {
  struct Case {
    const char* source;
    const char* scheme;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {kStartPage, "http", "quorvantelios.localhost", -1},
      {"https://quorvantelios.localhost/x?y#z", "https", "quorvantelios.localhost", -1},
      {kServerPage, "http", "127.0.0.1", 3000},
      {"HTTP://Quorvantelios.LOCALHOST:8080/", "http", "quorvantelios.localhost", 8080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PageBridge bridge("main");
    const Incoming in = bridge.receive(c.source, c.source, kVersionCall);
    const Dispatch* d = dispatched(in);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->message.frame_url, c.source);
    EXPECT_EQ(d->message.frame_scheme, c.scheme);
    EXPECT_EQ(d->message.frame_host, c.host);
    EXPECT_EQ(d->message.frame_port, c.port);
    // Both the window and webview labels come from the one label given to the constructor, and the
    // call counts as the main frame's.
    EXPECT_TRUE(d->message.main_frame);
    EXPECT_EQ(d->message.window_label, "main");
    EXPECT_EQ(d->message.webview_label, "main");
    EXPECT_EQ(d->message.body, kVersionCall);
  }
}

TEST(PageBridgeSender, AnAddressOfNoOriginGivesNoSchemeOrHostSoTheCoreFindsItRemote) {
  PageBridge bridge("main");
  const Incoming in = bridge.receive("about:blank", "about:blank", kVersionCall);
  const Dispatch* d = dispatched(in);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->message.frame_scheme, "");
  EXPECT_EQ(d->message.frame_host, "");
  EXPECT_EQ(d->message.frame_port, -1);
}

TEST(PageBridgeSender, ACallFromADocumentOfAnotherOriginThanTheShownOneIsNotCarriedOut) {
  // The server's page called and left for the start page: its message arrives when the frame
  // shows the own origin, and must never count as the start page's. The same the other way.
  struct Case {
    const char* source;
    const char* shown;
  };
  // Each pair differs in origin only. The third case shares scheme and host with the start page
  // but names port 1, so the port counts too. about:blank matches nothing in either role.
  const Case cases[] = {{kServerPage, kStartPage},
                        {kStartPage, kServerPage},
                        {"http://quorvantelios.localhost:1/", kStartPage},
                        {"about:blank", kStartPage},
                        {kStartPage, "about:blank"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " shown " + c.shown);
    PageBridge bridge = bridge_showing_start_page();
    EXPECT_TRUE(std::holds_alternative<Dropped>(bridge.receive(c.source, c.shown, kVersionCall)));
  }
}

TEST(PageBridgeSender, TheEnginesErrorPageAtAnOwnAddressGetsNoCall) {
  PageBridge bridge = bridge_showing_start_page();
  bridge.document_committed(true);  // the own-origin load failed: the engine's page
  EXPECT_TRUE(
      std::holds_alternative<Dropped>(bridge.receive(kStartPage, kStartPage, kVersionCall)));
  // The next document that commits is a real one again.
  bridge.document_committed(false);
  // Calls are dispatched again once a non-error document commits after the error page.
  EXPECT_NE(dispatched(bridge.receive(kStartPage, kStartPage, kVersionCall)), nullptr);
}

// Each case dispatches a call, runs meanwhile, then answers with the call's ticket. Answer text is
// produced only while the calling document is still the one shown. This is judged both by commits
// since the call and by the origin shown at answer time.
TEST(PageBridgeAnswer, AnAnswerGoesOnlyToTheDocumentThatSentTheCall) {
  const PageReply reply{true, R"("0.1.28")"};
  struct Case {
    const char* what;
    void (*meanwhile)(PageBridge&);
    const char* shown_at_answer;
    bool sent;
  };
  const Case cases[] = {
      // A navigation that commits nothing (a download, window.stop(), a cancelled or
      // superseded one) leaves the document: its answers still go to it.
      {"nothing committed, however the navigation ended", [](PageBridge&) {}, kStartPage, true},
      {"a new document committed", [](PageBridge& b) { b.document_committed(false); }, kStartPage,
       false},
      {"the frame shows another origin", [](PageBridge&) {}, kServerPage, false},
      {"the load failed into the error page", [](PageBridge& b) { b.document_committed(true); },
       kStartPage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageBridge bridge = bridge_showing_start_page();
    const Incoming in = bridge.receive(kStartPage, kStartPage, kVersionCall);
    ASSERT_NE(dispatched(in), nullptr);
    c.meanwhile(bridge);
    // has_value is the whole verdict: an empty result means nothing may be posted to the frame.
    const auto answer = bridge.answer(dispatched(in)->ticket, c.shown_at_answer, reply);
    EXPECT_EQ(answer.has_value(), c.sent);
  }
}

// One ticket is answered four times, each time with text, so answering does not use a ticket up.
TEST(PageBridgeAnswer, TheAnswerCarriesTheCallsIdAndItsValue) {
  PageBridge bridge = bridge_showing_start_page();
  const Incoming in = bridge.receive(kStartPage, kStartPage, kVersionCall);
  ASSERT_NE(dispatched(in), nullptr);
  struct Case {
    PageReply reply;
    bool ok;
    nlohmann::json value;
  };
  // The ok flag and value pass through only when the reply's JSON parses. Text that is not JSON,
  // or whose bytes are not UTF-8, turns into ok false with the value "malformed command message".
  // An error reply's string becomes the value unchanged.
  const Case cases[] = {
      {{true, R"({"a":[1,2]})"}, true, nlohmann::json::parse(R"({"a":[1,2]})")},
      {{false, R"("Command plugin:app|version not allowed by ACL")"},
       false,
       "Command plugin:app|version not allowed by ACL"},
      {{true, "{not json"}, false, "malformed command message"},
      {{true, "\"\xff\""}, false, "malformed command message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.json);
    const auto text = bridge.answer(dispatched(in)->ticket, kStartPage, c.reply);
    ASSERT_TRUE(text.has_value());
    const auto message = nlohmann::json::parse(*text);
    EXPECT_EQ(message.at("qvBridgeReply"), "t-1");
    EXPECT_EQ(message.at("ok"), c.ok);
    EXPECT_EQ(message.at("value"), c.value);
  }
}

// call_id_of gives the id as JSON text: a string keeps its quotes, and a non-negative integer is
// bare digits. Negative or fractional numbers, objects, an id nested only in args, a non-object
// body, broken JSON and a string of 129 characters give no id. Exactly 128 characters is still
// accepted.
TEST(PageBridgeAnswer, CallIdsAreReadOnlyFromTheTopLevelOfTheBody) {
  struct Case {
    std::string body;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {R"({"id":"abc-1","cmd":"x"})", R"("abc-1")"},
      {R"({"cmd":"x","id":7})", "7"},
      {R"({"cmd":"x","id":-7})", std::nullopt},
      {R"({"cmd":"x","id":1.5})", std::nullopt},
      {R"({"cmd":"x","id":{"a":1}})", std::nullopt},
      {R"({"cmd":"x","args":{"id":"inner"}})", std::nullopt},
      {R"({"cmd":"x"})", std::nullopt},
      {R"(["id","x"])", std::nullopt},
      {"{broken", std::nullopt},
      {R"({"id":")" + std::string(129, 'a') + R"("})", std::nullopt},
      {R"({"id":")" + std::string(128, 'a') + R"("})", "\"" + std::string(128, 'a') + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    EXPECT_EQ(call_id_of(c.body), c.id);
  }
}

// An id-less body is still dispatched, but answer returns nothing for its ticket.
TEST(PageBridgeAnswer, ACallWithoutAnIdIsJudgedButNotAnswered) {
  PageBridge bridge = bridge_showing_start_page();
  const Incoming in = bridge.receive(kStartPage, kStartPage, R"({"cmd":"plugin:app|version"})");
  ASSERT_NE(dispatched(in), nullptr);
  EXPECT_FALSE(bridge.answer(dispatched(in)->ticket, kStartPage, PageReply{true, "1"}));
}

// own_origin_request_path gives the decoded path only for http or https at the own host. The host
// may be in any letter case, with no port, user info, trailing dot or subdomain. An empty path
// becomes "/", query and fragment are dropped, and a raw space makes the address unusable.
TEST(OwnOriginRequest, OnlyTheOwnOriginsAddressesAreServed) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"http://quorvantelios.localhost/", "/"},
      {"http://quorvantelios.localhost", "/"},
      {"http://quorvantelios.localhost/index.html?x=1#top", "/index.html"},
      {"https://quorvantelios.localhost/a%20b.html", "/a b.html"},
      {"http://QUORVANTELIOS.localhost/index.html", "/index.html"},
      {"http://quorvantelios.localhost/%E2%80%94", "/\xe2\x80\x94"},
      {"http://quorvantelios.localhost/%ff", "/%ff"},      // not text: kept as written
      {"http://quorvantelios.localhost/a%00b", "/a%00b"},  // no NUL into the lookup
      {"http://quorvantelios.localhost:3000/", std::nullopt},
      {"http://user@quorvantelios.localhost/", std::nullopt},
      {"http://quorvantelios.localhost./", std::nullopt},
      {"http://evil.quorvantelios.localhost/", std::nullopt},
      {"http://127.0.0.1:3000/", std::nullopt},
      {"ws://quorvantelios.localhost/", std::nullopt},
      {"http://quorvantelios.localhost/a b", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(own_origin_request_path(c.uri), c.path);
  }
}

// An empty media type falls back to application/octet-stream.
TEST(OwnOriginRequest, TheHeaderBlockNamesTheMediaType) {
  EXPECT_EQ(own_origin_response_headers("text/html"), "Content-Type: text/html");
  EXPECT_EQ(own_origin_response_headers(""), "Content-Type: application/octet-stream");
}

}  // namespace
}  // namespace qv::shell::win32
