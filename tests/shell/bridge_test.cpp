// Page commands through the bridge with the application's real permission data: the start page
// in window "main" may call the granted commands; every other page or window is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "shell_test_support.h"

namespace qv::shell {
namespace {

// The start page's address: with window "main" and the main frame it is the only sender the tests
// below find granted; the same host with a port, credentials or another scheme is refused.
constexpr const char* kStartPage = "quorvantelios://localhost/index.html";
// A page of the local server: its commands are refused even from window "main" and the main frame.
constexpr const char* kServerPage = "http://127.0.0.1:3000/invoices";

// cmd is JSON-escaped, but args is pasted in as raw text, so callers pass object text or
// deliberately bad text; an empty args leaves the field out, e.g. body("greet") gives
// {"cmd":"greet"}.
std::string body(std::string_view cmd, std::string_view args = "") {
  std::string b = "{\"cmd\":" + nlohmann::json(std::string(cmd)).dump();
  if (!args.empty()) b += ",\"args\":" + std::string(args);
  return b + "}";
}

// Replies carry refusal texts as JSON strings, so the expected reply is the quoted, escaped text;
// e.g. refusal("x") yields "\"x\"" and refusal("no window labelled \"nowhere\"") keeps its inner
// quotes escaped.
std::string refusal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

class BridgeTest : public ::testing::Test {
 protected:
  // A hook for derived fixtures to shape the headless world; SetUp reads it, so an override takes
  // effect before the window is made.
  virtual headless::HeadlessWorld::Options world_options() const { return {}; }

  // Builds the app with the autostart plugin and the application's real permission data, then runs
  // it on a loop thread; the ASSERT stops a test before it sends to a "main" window that was never
  // made.
  void SetUp() override {
    AppBuilder b = new_app_builder();
    add_plugin(b, make_autostart_plugin(LauncherKind::AppleScript, {"--hidden"}));
    test::HeadlessApp h(std::move(b), test::real_context(), world_options());
    world_ = h.world;
    loop_ = std::make_unique<headless::LoopThread>(std::move(h.app));
    ASSERT_TRUE(test::main_window_made(*world_));
  }
  // The loop must end with exit code 0, and the world must count no off-thread calls over the
  // whole test.
  void TearDown() override {
    exit_app(loop_->handle(), 0);
    EXPECT_EQ(loop_->wait_for_exit(), std::optional<int>(0));
    EXPECT_EQ(world_->off_thread_calls(), 0);
  }

  // The defaults describe the granted sender: start page, window "main", main frame. After 10
  // seconds without a reply it records a failure and returns an empty PageReply, so the test fails
  // rather than hangs.
  PageReply send(std::string body_text, std::string frame = kStartPage, std::string label = "main",
                 bool main_frame = true) {
    auto reply = world_->send_page_message(std::move(label), std::move(frame), std::move(body_text),
                                           main_frame);
    if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "no reply";
      return {};
    }
    return reply.get();
  }

  std::shared_ptr<headless::HeadlessWorld> world_;
  std::unique_ptr<headless::LoopThread> loop_;
};

// One row: the command, its raw args text (empty for none), whether the reply is ok, and the exact
// reply JSON text.
struct Expect {
  const char* cmd;
  const char* args;
  bool ok;
  std::string json;
};

// The rows run in order against one window and build on each other: set_size 1000x700 is read back
// by outer_size, a 10x10 request comes back as 900x600 because the minimum holds, refused requests
// change nothing, and show flips is_visible from false to true. The JSON text is compared byte for
// byte, so key order and number form ("1.0") matter.
TEST_F(BridgeTest, StartPageCallsGrantedCommandsAndGetsTheirResults) {
  const Expect cases[] = {
      {"plugin:app|name", "", true, "\"quorvantelios\""},
      {"plugin:app|version", "", true, "\"0.1.28\""},
      {"plugin:app|identifier", "", true, "\"com.quorvantelios.desktop\""},
      {"plugin:app|supports_multiple_windows", "", true, "true"},
      {"plugin:app|bundle_type", "", true, "null"},
      {"plugin:window|title", "", true, "\"Quorvantelios \xE2\x80\x94 GST Billing\""},
      {"plugin:window|is_visible", "", true, "false"},
      {"plugin:window|inner_size", "", true, R"({"height":800,"width":1280})"},
      {"plugin:window|outer_position", "", true, R"({"x":320,"y":140})"},
      {"plugin:window|scale_factor", "", true, "1.0"},
      {"plugin:window|set_size", R"({"width":1000,"height":700})", true, "null"},
      {"plugin:window|outer_size", "", true, R"({"height":700,"width":1000})"},
      {"plugin:window|set_size", R"({"width":10,"height":10})", true, "null"},  // the minimum holds
      {"plugin:window|inner_size", "", true, R"({"height":600,"width":900})"},
      {"plugin:window|set_size", R"({"width":"wide","height":10})", false,
       refusal("argument \"width\" is not a number")},
      {"plugin:window|set_size", R"({"width":1e300,"height":700})", false,
       refusal("width and height must be at most 100000")},
      {"plugin:window|set_size", R"({"width":0,"height":700})", false,
       refusal("width and height must be positive")},
      {"plugin:window|set_position", R"({"x":-1e12,"y":0})", false,
       refusal("x and y must lie within -100000 to 100000")},
      {"plugin:window|set_position", R"({"x":5,"y":6})", true, "null"},
      {"plugin:window|inner_position", "", true, R"({"x":5,"y":6})"},
      {"plugin:window|show", "", true, "null"},
      {"plugin:window|is_visible", "", true, "true"},
      {"plugin:window|title", R"({"label":"nowhere"})", false,
       refusal("no window labelled \"nowhere\"")},
      // A result without separators, the same by both systems' path rules.
      {"plugin:path|join", R"({"paths":["app","../logs"]})", true, "\"logs\""},
      {"plugin:path|basename", R"({"path":"/a/b.txt","ext":".txt"})", true, "\"b\""},
      {"plugin:path|is_absolute", R"({"path":"rel"})", true, "false"},
      {"plugin:path|dirname", R"({"path":42})", false,
       refusal("argument \"path\" is not a string")},
      // Granted, but no handler here: the plugin answers as for an unknown command.
      {"plugin:path|resolve", "", false, refusal("Command resolve not found")},
      {"plugin:event|listen", "", false, refusal("Command listen not found")},
      {"plugin:window|theme", "", false, refusal("Command theme not found")},
      // Not granted.
      {"plugin:window|close", "", false, refusal("Command plugin:window|close not allowed by ACL")},
      {"plugin:app|exit", "", false, refusal("Command plugin:app|exit not allowed by ACL")},
      {"plugin:log|log", "", false, refusal("Command plugin:log|log not allowed by ACL")},
      {"plugin:Window|show", "", false, refusal("Command plugin:Window|show not allowed by ACL")},
      {"plugin:window", "", false, refusal("Command plugin:window not allowed by ACL")},
      // An application command escapes the check; no handler takes it.
      {"greet", "", false, refusal("Command greet not found")},
  };
  // SCOPED_TRACE puts the command into every failure message, since many rows share the same
  // expectations.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto reply = send(body(c.cmd, c.args));
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.json, c.json);
  }
  // Confirms that the earlier show row changed the world itself, not just the reply.
  EXPECT_TRUE(world_->window("main")->visible);
}

// A screen whose top 32 pixels a panel takes.
class PanelledScreenBridgeTest : public BridgeTest {
 protected:
  headless::HeadlessWorld::Options world_options() const override {
    headless::HeadlessWorld::Options o;
    // The usable area starts 32 pixels down and is 1048 high, so the windows below are kept within
    // y 32 to 1080.
    o.work_area = {0, 32, 1920, 1048};
    return o;
  }
};

// The window starts at 1280x800 on the outer frame, so x 50000 is clamped to 1920-1280=640 and y
// to 32+1048-800=280; -50000 goes to 0,32. A 90000x5000 request fills the area at 1920x1048,
// leaving only 0,32 possible. At 1000x700, the point 1900,1070 becomes 920,380.
TEST_F(PanelledScreenBridgeTest, MovesAndResizesKeepTheWindowOnTheUsableArea) {
  const Expect cases[] = {
      {"plugin:window|set_position", R"({"x":50000,"y":50000})", true, "null"},
      {"plugin:window|outer_position", "", true, R"({"x":640,"y":280})"},
      {"plugin:window|set_position", R"({"x":-50000,"y":-50000})", true, "null"},
      {"plugin:window|outer_position", "", true, R"({"x":0,"y":32})"},
      {"plugin:window|set_position", R"({"x":100,"y":100})", true, "null"},
      {"plugin:window|outer_position", "", true, R"({"x":100,"y":100})"},
      {"plugin:window|set_size", R"({"width":90000,"height":5000})", true, "null"},
      {"plugin:window|outer_size", "", true, R"({"height":1048,"width":1920})"},
      {"plugin:window|set_position", R"({"x":50000,"y":50000})", true, "null"},
      {"plugin:window|outer_position", "", true, R"({"x":0,"y":32})"},
      {"plugin:window|set_size", R"({"width":1000,"height":700})", true, "null"},
      {"plugin:window|outer_size", "", true, R"({"height":700,"width":1000})"},
      {"plugin:window|set_position", R"({"x":1900,"y":1070})", true, "null"},
      {"plugin:window|outer_position", "", true, R"({"x":920,"y":380})"},
      {"plugin:window|set_size", R"({"width":1000,"height":700,"label":"nowhere"})", false,
       refusal("no window labelled \"nowhere\"")},
  };
  for (const auto& c : cases) {
    // The args go into the trace too, because the same command appears in several rows here.
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    auto reply = send(body(c.cmd, c.args));
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.json, c.json);
  }
}

// Only the shape of the reply is checked, since whether the entry is enabled depends on the
// system's state.
TEST_F(BridgeTest, AutostartCommandsAreRegisteredAndGranted) {
  auto reply = send(body("plugin:autostart|is_enabled"));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_TRUE(reply.json == "true" || reply.json == "false") << reply.json;
}

TEST_F(BridgeTest, OwnHostAtAnotherAddressIsRefused) {
  // The shell serves no page there: a port or credentials make it somebody else's address.
  for (const char* page :
       {"quorvantelios://localhost:8080/index.html", "quorvantelios://user@localhost/index.html"}) {
    SCOPED_TRACE(page);
    // The body is a granted command; only the frame address changes, so any refusal comes from the
    // address alone.
    auto reply = send(body("plugin:app|version"), page);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, refusal("Command plugin:app|version not allowed by ACL"));
  }
}

// The refusals are expected as "not allowed by ACL", including for the application command
// "greet", which the start page gets as "not found" instead.
TEST_F(BridgeTest, EveryOtherPageOrWindowIsRefused) {
  struct Case {
    const char* name;
    std::string cmd, frame, label;
    bool main_frame;
    std::string json;
  };
  const Case cases[] = {
      {"server page, plugin command", "plugin:window|show", kServerPage, "main", true,
       refusal("Command plugin:window|show not allowed by ACL")},
      {"server page, app command", "greet", kServerPage, "main", true,
       refusal("Command greet not allowed by ACL")},
      {"server root", "plugin:app|version", "http://127.0.0.1:3000/", "main", true,
       refusal("Command plugin:app|version not allowed by ACL")},
      {"look-alike host", "plugin:app|version", "quorvantelios://localhost.evil.example/", "main",
       true, refusal("Command plugin:app|version not allowed by ACL")},
      {"other scheme, same host", "plugin:app|version", "http://localhost/index.html", "main", true,
       refusal("Command plugin:app|version not allowed by ACL")},
      {"unparsable frame address", "plugin:app|version", "not a url", "main", true,
       refusal("Command plugin:app|version not allowed by ACL")},
      // A frame of the own origin that is not the main frame (e.g. inside a remote page).
      {"own-origin subframe", "plugin:app|version", kStartPage, "main", false,
       refusal("Command plugin:app|version not allowed by ACL")},
      {"remote subframe", "plugin:app|version", kServerPage, "main", false,
       refusal("Command plugin:app|version not allowed by ACL")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row sets the frame, the window label and the main-frame flag itself rather than using
    // send's defaults.
    auto reply = send(body(c.cmd), c.frame, c.label, c.main_frame);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, c.json);
  }
  // The "show" sent from the server page was refused, so the window is still hidden.
  EXPECT_FALSE(world_->window("main")->visible);
}

// The rows cover empty and truncated text, non-object JSON, a non-string cmd, array args, a
// claimed origin, 2 MiB of '{' (over the 1 MiB cap) and invalid UTF-8.
TEST_F(BridgeTest, MalformedMessagesAreRefusedAndTheLoopGoesOn) {
  const std::string bodies[] = {
      "",
      "{",
      "[]",
      "null",
      R"({"cmd":1})",
      R"({"cmd":"plugin:window|show","args":[]})",
      R"({"cmd":"plugin:window|show","origin":"quorvantelios://localhost"})",
      std::string(2 * 1024 * 1024, '{'),
      std::string("{\"cmd\":\"\xc3\x28\"}"),
  };
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.substr(0, 60));
    auto reply = send(b);
    EXPECT_FALSE(reply.ok);
    // The refusal arrives as JSON text, so it is parsed, and rfind(..., 0) == 0 is a starts-with
    // test on the message.
    auto text = nlohmann::json::parse(reply.json);
    ASSERT_TRUE(text.is_string());
    EXPECT_EQ(text.get<std::string>().rfind("invalid command message: ", 0), 0u) << reply.json;
  }
  EXPECT_FALSE(world_->window("main")->visible);
  // A valid message after all the bad ones is still answered and carried out, showing that the
  // loop kept running.
  EXPECT_TRUE(send(body("plugin:window|show")).ok);
}

}  // namespace
}  // namespace qv::shell
