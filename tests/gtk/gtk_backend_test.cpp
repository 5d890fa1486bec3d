// The GTK backend under a private Xvfb (see xvfb_session.py): windows, the own origin, the
// command bridge with its sender checks, close requests, posted tasks and the tray icon.

#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "config/window_settings.h"
#include "desktop_fixture.h"
#include "shell/gtk/bridge_protocol.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk::testing {
namespace {

using namespace std::chrono_literals;

// Reports through the bridge what one attempt at a command gave.
constexpr const char* kAttempt = R"JS(
async function attempt(name, cmd, args) {
  let outcome;
  try { outcome = { ok: true, value: await window.__QV_INVOKE__(cmd, args) }; }
  catch (e) { outcome = { ok: false, error: String(e) }; }
  await window.__QV_INVOKE__('test_report', { name: name, outcome: outcome });
  return outcome;
})JS";

// Every local test page gets the same background #dbeafe, which CommandFromTheLocalPageResolves
// waits to see on screen, and kAttempt comes first in its script so the test code can call
// attempt().
std::string local_page(const std::string& body, const std::string& script) {
  return std::string(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>local test "
             "page</title></head>"
             "<body style=\"background:#dbeafe;font:18px sans-serif\">") +
         body + "<script>" + kAttempt + "\n" + script + "</script></body></html>";
}

class GtkBackendTest : public DesktopTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first; the pages are then placed in driver_.pages, where the driver
    // looks up own-origin paths.
    DesktopTest::SetUp();
    driver_.pages["/bridge.html"] = local_page(
        "<h1>Local test page</h1><p id=\"out\">waiting</p>",
        "attempt('local', 'plugin:test|echo', { value: 42 }).then(o => {"
        " document.getElementById('out').textContent = 'round trip: ' + JSON.stringify(o); });");
    driver_.pages["/inner.html"] =
        local_page("<p>local frame</p>", "attempt('inner', 'plugin:test|echo', { value: 3 });");
    driver_.pages["/with-remote-frame.html"] =
        local_page("<iframe src=\"{REMOTE}/frame.html\"></iframe>", "");
    // The command is sent without waiting for it and the page navigates away at once, so the
    // message can arrive after its frame has already left; the catch keeps a rejected promise
    // quiet.
    driver_.pages["/send-then-leave.html"] =
        local_page("<p>leaving</p>",
                   "window.__QV_INVOKE__('plugin:test|echo', { from: 'local-before-leaving' "
                   "}).catch(() => {});"
                   " location.href = '{REMOTE}/blank.html';");
    driver_.pages["/landed.html"] = local_page("<p>landed</p>", "");
    // The three attempts run one after the other: a 2 MiB argument, a BigInt, which JSON cannot
    // hold, and then a plain value showing the bridge still answers.
    driver_.pages["/refusals.html"] = local_page(
        "<p>refusals</p>",
        "(async () => {"
        " await attempt('too-large', 'plugin:test|echo', { blob: 'x'.repeat(2 * 1024 * 1024) });"
        " await attempt('unserialisable', 'plugin:test|echo', { n: 10n });"
        " await attempt('after', 'plugin:test|echo', { value: 'still works' });"
        "})();");
  }

  // Creates window "main" on `url` and waits for its first load.
  NativeWindow& open_main(const std::string& url, bool visible = false) {
    // Only visibility is changed from the main window's settings; the lookup below expects those
    // settings to give the label "main".
    shell::context::WindowSettings settings = config::main_window_settings();
    settings.visible = visible;
    auto created = backend_->create_window(settings, url);
    EXPECT_TRUE(created.ok());
    NativeWindow* window = gtk_->native_window("main");
    EXPECT_NE(window, nullptr);
    // The first load event ends the wait, so callers that need a later load clear driver_.loads
    // before opening.
    EXPECT_TRUE(pump_until([&] { return !driver_.loads.empty(); })) << "no page load of " << url;
    return *window;
  }
};

TEST_F(GtkBackendTest, WindowOpensHiddenCentredOnTheStartPageAndKeepsItsMinimumSize) {
  run_in_loop([&] {
    NativeWindow& window = open_main("index.html");
    ASSERT_EQ(driver_.loads.size(), 1u);
    EXPECT_EQ(driver_.loads[0].first, "main");
    // The relative start URL "index.html" is resolved against the own origin, and the driver is
    // asked to serve it as "/index.html".
    EXPECT_EQ(driver_.loads[0].second.url, "quorvantelios://localhost/index.html");
    EXPECT_TRUE(driver_.loads[0].second.own_origin);
    EXPECT_EQ(driver_.served_paths.front(), "/index.html");

    XProbe x;
    auto state = backend_->window_state("main");
    ASSERT_TRUE(state.ok());
    EXPECT_FALSE(state->visible);
    EXPECT_EQ(state->title, "Quorvantelios — GST Billing");
    // An X id of 0 means no X window exists yet; either that or a window that is not viewable
    // counts as hidden.
    const unsigned long hidden_xid = xid_of(window.gtk_window());
    EXPECT_TRUE(hidden_xid == 0 || !x.viewable(hidden_xid))
        << "the window is on screen before show";

    ASSERT_TRUE(backend_->show_window("main").ok());
    // The state is read right after show_window without pumping the loop.
    EXPECT_TRUE(backend_->window_state("main")->visible) << "show takes effect before it returns";
    const unsigned long xid = xid_of(window.gtk_window());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));

    int left = 0, top = 0, width = 0, height = 0;
    // The geometry is polled because the X server may report other sizes until the window has
    // settled at 1280 x 800.
    ASSERT_TRUE(pump_until([&] {
      return x.geometry(xid, left, top, width, height) && width == 1280 && height == 800;
    })) << width
        << "x" << height;
    int screen_w = 0, screen_h = 0;
    x.screen_size(screen_w, screen_h);
    // Centred on the screen: for example on a 1920 x 1080 screen left = (1920 - 1280) / 2 = 320
    // and top = (1080 - 800) / 2 = 140.
    EXPECT_EQ(left, (screen_w - 1280) / 2);
    EXPECT_EQ(top, (screen_h - 800) / 2);

    auto hints = x.size_hints(xid);
    ASSERT_TRUE(hints.has_value());
    EXPECT_TRUE(hints->has_min);
    EXPECT_EQ(hints->min_width, 900);
    EXPECT_EQ(hints->min_height, 600);
    EXPECT_FALSE(hints->has_max) << "no upper limit";

    ASSERT_TRUE(wait_for_page_colour(window, 0x0f172a)) << "the start page's background";
    screenshot("start-page");

    // Asked for less than the minimum, the window stops at 900 x 600.
    ASSERT_TRUE(backend_->set_window_size("main", 500, 300).ok());
    // It waits for any change of width and then checks that the size was clamped to the minimum,
    // not set to 500 x 300.
    ASSERT_TRUE(
        pump_until([&] { return x.geometry(xid, left, top, width, height) && width != 1280; }));
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    // At least two Resized events: one for the first size and one for the clamped one.
    EXPECT_TRUE(pump_until([&] { return driver_.count(WindowEvent::Kind::Resized) >= 2; }));
  });
}

TEST_F(GtkBackendTest, WindowOperationsTakeEffectAndReportEvents) {
  run_in_loop([&] {
    NativeWindow& window = open_main("index.html", true);
    XProbe x;
    const unsigned long xid = xid_of(window.gtk_window());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));

    ASSERT_TRUE(backend_->set_window_title("main", "Quorvantelios — GST Billing (v0.1.28)").ok());
    EXPECT_EQ(backend_->window_state("main")->title, "Quorvantelios — GST Billing (v0.1.28)");
    // The new title has to reach the X server's name of the window, not only the backend's state.
    EXPECT_TRUE(pump_until([&] { return x.name(xid) == "Quorvantelios — GST Billing (v0.1.28)"; }));

    ASSERT_TRUE(backend_->set_window_position("main", 40, 50).ok());
    int left = 0, top = 0, width = 0, height = 0;
    EXPECT_TRUE(pump_until([&] {
      return x.geometry(xid, left, top, width, height) && left == 40 && top == 50;
    })) << left
        << "," << top;
    // At least two Moved events: the first placement and the move to 40, 50.
    EXPECT_TRUE(pump_until([&] { return driver_.count(WindowEvent::Kind::Moved) >= 2; }));
    auto state = backend_->window_state("main");
    EXPECT_EQ(state->inner.x, 40);
    EXPECT_EQ(state->inner.y, 50);
    // A move keeps the window's width of 1280.
    EXPECT_EQ(state->inner.width, 1280);
    EXPECT_EQ(state->scale_factor, 1.0);

    ASSERT_TRUE(backend_->focus_window("main").ok());
    EXPECT_TRUE(pump_until([&] { return backend_->window_state("main")->focused; }));
    // The last focus event recorded must be one of gaining focus.
    EXPECT_TRUE(pump_until(
        [&] { return !driver_.focus_events.empty() && driver_.focus_events.back().second; }));

    // A script run in the page reaches the bridge like the page's own code.
    ASSERT_TRUE(
        backend_->eval_script("main", "window.__QV_INVOKE__('test_report', {name: 'eval'})").ok());
    EXPECT_TRUE(pump_until([&] { return driver_.report("eval") != nullptr; }));

    ASSERT_TRUE(backend_->hide_window("main").ok());
    EXPECT_FALSE(backend_->window_state("main")->visible);
    EXPECT_TRUE(pump_until([&] { return !x.viewable(xid); }));

    // Each call must fail: an unknown label, a negative width, and a second window under a label
    // that is already in use.
    EXPECT_FALSE(backend_->show_window("other").ok());
    EXPECT_FALSE(backend_->set_window_size("main", -1, 10).ok());
    EXPECT_FALSE(backend_->create_window(config::main_window_settings(), "index.html").ok())
        << "a second window with the same label";
  });
}

TEST_F(GtkBackendTest, PostedTasksRunOnTheLoopThreadInOrder) {
  run_in_loop([&] {
    constexpr int kThreads = 4, kTasks = 500;
    // Each producer thread has its own vector, written only inside posted tasks; since those run
    // on the loop thread, no lock is used.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> off_loop{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kTasks; ++i) {
          // t and i are copied into the task, while seen, off_loop and backend_ are captured by
          // reference; they stay alive because the pump below waits for every task.
          backend_->post([&, t, i] {
            if (!backend_->on_loop_thread()) ++off_loop;
            seen[t].push_back(i);
          });
        }
      });
    }
    // All producers finish posting before the loop is pumped here, so all 2000 tasks are queued
    // together.
    for (auto& thread : threads) thread.join();
    bool other_thread_is_loop = true;
    // A freshly started thread must not count as the loop thread, while this body, run in a posted
    // task, must.
    std::thread([&] { other_thread_is_loop = backend_->on_loop_thread(); }).join();
    EXPECT_FALSE(other_thread_is_loop);
    EXPECT_TRUE(backend_->on_loop_thread());
    std::vector<int> local;
    backend_->post([&] { local.push_back(1); });
    backend_->post([&] { local.push_back(2); });
    EXPECT_TRUE(local.empty()) << "a task posted on the loop thread runs later, not inline";
    ASSERT_TRUE(pump_until([&] {
      std::size_t total = local.size();
      for (const auto& s : seen) total += s.size();
      // 4 threads x 500 tasks + the 2 local ones = 2002 tasks in all.
      return total == kThreads * kTasks + 2;
    }));
    EXPECT_EQ(off_loop.load(), 0);
    for (const auto& s : seen) {
      // The tasks of each producer ran in the order it posted them, so s[i] == i for every index.
      for (int i = 0; i < kTasks; ++i) ASSERT_EQ(s[i], i);
    }
    EXPECT_EQ(local, (std::vector<int>{1, 2}));
  });
}

TEST_F(GtkBackendTest, TasksPostedBeforeTheLoopRunAfterTheReadyStepAndQuitDropsTheRest) {
  std::vector<std::string> order;
  // Posted before run(); the expected order shows it runs only after the ready step.
  backend_->post([&] { order.push_back("posted before run"); });
  driver_.ready = [&] {
    order.push_back("ready");
    backend_->post([&] {
      order.push_back("posted in ready");
      // quit(7) sets run's return value; the task posted after it inside this task never runs.
      backend_->quit(7);
      backend_->post([&] { order.push_back("posted after quit"); });
    });
    // Posted in the ready step after the task that quits, so it waits behind quit and is dropped.
    backend_->post([&] { order.push_back("queued behind quit"); });
  };
  EXPECT_EQ(backend_->run(driver_), 7);
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "posted before run", "posted in ready"}));
}

TEST_F(GtkBackendTest, CommandFromTheLocalPageResolves) {
  run_in_loop([&] {
    NativeWindow& window = open_main("bridge.html", true);
    ASSERT_TRUE(pump_until([&] { return driver_.report("local") != nullptr; }));
    const PageReport& report = *driver_.report("local");
    // The driver's echo answers with the command's arguments under "echo".
    EXPECT_EQ(report.outcome,
              nlohmann::json::parse(R"({"ok":true,"value":{"echo":{"value":42}}})"));

    ASSERT_EQ(driver_.commands.size(), 1u);
    const PageMessage& m = driver_.commands[0];
    EXPECT_EQ(m.window_label, "main");
    EXPECT_EQ(m.webview_label, "main");
    EXPECT_EQ(m.frame_url, "quorvantelios://localhost/bridge.html");
    EXPECT_EQ(m.frame_scheme, "quorvantelios");
    EXPECT_EQ(m.frame_host, "localhost");
    // The own-origin URL names no port, which the message gives as -1.
    EXPECT_EQ(m.frame_port, -1);
    EXPECT_TRUE(m.main_frame);
    const auto body = nlohmann::json::parse(m.body);
    EXPECT_EQ(body["cmd"], "plugin:test|echo");
    EXPECT_EQ(body["args"], nlohmann::json::parse(R"({"value":42})"));
    // The bridge adds an integer id to each command next to its name and arguments.
    EXPECT_TRUE(body["id"].is_number_integer());

    XProbe x;
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid_of(window.gtk_window())); }));
    ASSERT_TRUE(wait_for_page_colour(window, 0xdbeafe));
    screenshot("bridge-test-page");
  });
}

TEST_F(GtkBackendTest, ReplyFromAnotherThreadArrivesAndAnUnansweredCommandRejects) {
  run_in_loop([&] {
    // Commands are now answered from a thread other than the loop thread, and the page must still
    // get the reply.
    driver_.reply_mode = RecordingDriver::ReplyMode::FromAnotherThread;
    open_main("bridge.html");
    ASSERT_TRUE(pump_until([&] { return driver_.report("local") != nullptr; }));
    EXPECT_EQ(driver_.report("local")->outcome["ok"], true);

    // A reply that the core drops must not leave the page's promise pending forever.
    driver_.reply_mode = RecordingDriver::ReplyMode::Never;
    ASSERT_TRUE(backend_->eval_script("main", "attempt('dropped', 'plugin:test|echo', {})").ok());
    ASSERT_TRUE(pump_until([&] { return driver_.report("dropped") != nullptr; }));
    EXPECT_EQ(driver_.report("dropped")->outcome["ok"], false);
    // With no reply ever given, the page's promise rejects with bridge::kNoReplyText.
    EXPECT_EQ(driver_.report("dropped")->outcome["error"], bridge::kNoReplyText);
  });
}

TEST_F(GtkBackendTest, OversizedAndUnserialisableCommandsAreRefusedCleanly) {
  run_in_loop([&] {
    open_main("refusals.html");
    // The "after" report comes last, so by then the two refused attempts have reported too.
    ASSERT_TRUE(pump_until([&] { return driver_.report("after") != nullptr; }));
    EXPECT_EQ(driver_.report("too-large")->outcome["ok"], false);
    EXPECT_EQ(driver_.report("too-large")->outcome["error"], bridge::kTooLargeText);
    EXPECT_EQ(driver_.report("unserialisable")->outcome["ok"], false);
    EXPECT_EQ(driver_.report("after")->outcome["ok"], true);
    // Only the "after" attempt is in driver_.commands; the oversized and the unserialisable ones
    // never reached it.
    EXPECT_EQ(driver_.commands.size(), 1u) << "refused messages never reach the core";
  });
}

class RemoteOriginTest : public GtkBackendTest {
 protected:
  void SetUp() override {
    GtkBackendTest::SetUp();
    server_ = std::make_unique<RemoteServer>();
    // The driver is given the server's port.
    driver_.remote_port = server_->port();
  }
  void TearDown() override {
    // The base teardown runs before the server is stopped.
    GtkBackendTest::TearDown();
    server_.reset();
  }
  std::unique_ptr<RemoteServer> server_;
};

TEST_F(RemoteOriginTest, RemotePageIsReportedWithItsOwnOriginAndRefused) {
  run_in_loop([&] {
    NativeWindow& window = open_main(server_->url("/remote.html"), true);
    // A page loaded from the test server is reported as not being of the own origin.
    EXPECT_FALSE(driver_.loads[0].second.own_origin);
    ASSERT_TRUE(pump_until([&] { return driver_.report("remote") != nullptr; }));
    // The driver's command check refuses the remote frame with this text.
    EXPECT_EQ(driver_.report("remote")->outcome["error"],
              "Command plugin:test|echo not allowed by ACL");
    ASSERT_EQ(driver_.commands.size(), 1u);
    const PageMessage& m = driver_.commands[0];
    EXPECT_EQ(m.frame_scheme, "http");
    EXPECT_EQ(m.frame_host, "127.0.0.1");
    // The message carries the remote frame's own scheme, host and port, not those of the own
    // origin.
    EXPECT_EQ(m.frame_port, server_->port());
    EXPECT_EQ(m.frame_url, server_->url("/remote.html"));
    EXPECT_TRUE(m.main_frame);
    XProbe x;
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid_of(window.gtk_window())); }));
    ASSERT_TRUE(wait_for_page_colour(window, 0xfde68a));
    screenshot("remote-test-page");
  });
}

TEST_F(RemoteOriginTest, RemoteFrameInsideTheLocalPageIsRemote) {
  run_in_loop([&] {
    open_main("with-remote-frame.html");
    // The outer page is of the own origin, but the command comes from its iframe on the server.
    EXPECT_TRUE(driver_.loads[0].second.own_origin);
    ASSERT_TRUE(pump_until([&] { return driver_.report("remote-frame") != nullptr; }));
    EXPECT_EQ(driver_.report("remote-frame")->outcome["ok"], false);
    ASSERT_EQ(driver_.commands.size(), 1u);
    EXPECT_EQ(driver_.commands[0].frame_scheme, "http");
    EXPECT_EQ(driver_.commands[0].frame_port, server_->port());
    // The iframe's message is not from the main frame, and the check refuses it.
    EXPECT_FALSE(driver_.commands[0].main_frame);
  });
}

TEST_F(RemoteOriginTest, LocalFrameInsideARemotePageIsNotTheMainFrame) {
  run_in_loop([&] {
    open_main(server_->url("/embeds-local.html"));
    ASSERT_TRUE(pump_until([&] { return driver_.report("inner") != nullptr; }));
    EXPECT_EQ(driver_.report("inner")->outcome["ok"], false);
    ASSERT_EQ(driver_.commands.size(), 1u);
    EXPECT_EQ(driver_.commands[0].frame_scheme, "quorvantelios");
    // The local frame keeps its own scheme but is not the main frame, and its command is refused.
    EXPECT_FALSE(driver_.commands[0].main_frame);
  });
}

TEST_F(RemoteOriginTest, MessageSentJustBeforeANavigationIsJudgedByItsOwnFrame) {
  run_in_loop([&] {
    open_main("send-then-leave.html");
    ASSERT_TRUE(pump_until([&] { return driver_.loaded("/blank.html"); }));
    ASSERT_TRUE(pump_until([&] { return !driver_.commands.empty(); }));
    // The message is judged by the own-origin page that sent it, not by the remote page the frame
    // went on to.
    EXPECT_EQ(driver_.commands[0].frame_url, "quorvantelios://localhost/send-then-leave.html");
    EXPECT_NE(driver_.commands[0].body.find("local-before-leaving"), std::string::npos);

    // Everything is reset for the reverse case: a remote page that sends and then leaves for the
    // own origin's /landed.html.
    driver_.commands.clear();
    ASSERT_TRUE(backend_->destroy_window("main").ok());
    ASSERT_TRUE(pump_until([&] { return driver_.count(WindowEvent::Kind::Destroyed) == 1; }));
    driver_.loads.clear();
    open_main(server_->url("/send-then-leave.html"));
    ASSERT_TRUE(pump_until([&] { return driver_.loaded("/landed.html"); }));
    ASSERT_TRUE(pump_until([&] { return !driver_.commands.empty(); }));
    // That message carries the remote page's address and scheme even though the frame has since
    // landed on the own origin.
    EXPECT_EQ(driver_.commands[0].frame_url, server_->url("/send-then-leave.html"));
    EXPECT_EQ(driver_.commands[0].frame_scheme, "http");
  });
}

TEST_F(RemoteOriginTest, FunctionKeptFromAReplacedDocumentIsRefused) {
  run_in_loop([&] {
    open_main(server_->url("/stale.html"));
    ASSERT_TRUE(pump_until([&] { return driver_.report("stale") != nullptr; }));
    EXPECT_EQ(driver_.report("stale")->outcome["ok"], false);
    EXPECT_EQ(driver_.report("stale")->outcome["error"], bridge::kStaleText);
    // The frame's new document speaks for itself with its own address.
    ASSERT_TRUE(pump_until([&] { return driver_.report("inner") != nullptr; }));
    EXPECT_EQ(driver_.report("inner")->message.frame_url, "quorvantelios://localhost/inner.html");
    EXPECT_FALSE(driver_.report("inner")->message.main_frame);
    // A command whose body mentions "stale" must not be in driver_.commands from any frame.
    for (const PageMessage& m : driver_.commands) {
      EXPECT_EQ(m.body.find("stale"), std::string::npos)
          << "the stale call reached the UI as " << m.frame_url;
    }
  });
}

// Percent-encodes every byte except letters, digits and "-_.~", so a URL fits into one query
// value; for example "a:/b" becomes "a%3A%2Fb".
std::string query_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // std::isalnum takes an unsigned char value; a negative char from UTF-8 text would be
    // undefined.
    const bool plain =
        std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      char hex[4];
      // Four bytes hold "%", two hex digits and the terminating NUL.
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// Runs `script` in the page's main world and gives its value as JSON text ("" when it throws).
std::string page_value(NativeWindow& window, const std::string& script) {
  // The callback writes into this stack object; pump_until keeps the frame alive until done is
  // set.
  struct Outcome {
    bool done = false;
    std::string json;
  } outcome;
  webkit_web_view_evaluate_javascript(
      window.web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        // A script that throws gives a null value, and json then stays "".
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          // A null JSON text is reported as "undefined".
          out->json = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  EXPECT_TRUE(pump_until([&] { return outcome.done; })) << script;
  return outcome.json;
}

// A server page that leaves for the own origin calls from its pagehide and unload handlers, from
// a running timer and from a child frame while it goes: every call that reaches the UI carries
// the server page's address, or it is refused in the web process; none counts as the own
// origin's main frame. The own-origin page it arrives at speaks for itself. A redirect into the
// own origin is refused by the engine, whose error page then shows at the own-origin address:
// that page gets no function.
TEST_F(RemoteOriginTest, PageLeavingForTheOwnOriginSpeaksOnlyForItself) {
  // This page is only added for this test, before the loop starts.
  driver_.pages["/arrived.html"] =
      local_page("<p>arrived</p>", "attempt('arrived', 'plugin:test|echo', { value: 'own' });");
  const std::string arrived = "quorvantelios://localhost/arrived.html";
  enum class Lands { OnTheOwnPage, OnTheEnginesErrorPage };
  struct Case {
    const char* name;
    std::string way;
    std::string target;
    Lands lands;
  };
  // The server's redirect endpoint; the target address is appended query-escaped.
  const std::string redirect = server_->url("/redirect?to=");
  const Case cases[] = {
      {"location assignment", "assign", arrived, Lands::OnTheOwnPage},
      {"location.replace", "replace", arrived, Lands::OnTheOwnPage},
      {"form submission", "form", arrived, Lands::OnTheOwnPage},
      {"meta refresh", "meta", arrived, Lands::OnTheOwnPage},
      {"link click", "link", arrived, Lands::OnTheOwnPage},
      {"HTTP 302 from the server", "assign", redirect + query_escaped(arrived),
       Lands::OnTheEnginesErrorPage},
      {"two redirects into the own origin", "replace",
       redirect + query_escaped(redirect + query_escaped(arrived)), Lands::OnTheEnginesErrorPage},
  };
  run_in_loop([&] {
    NativeWindow& window = open_main("index.html");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The records are cleared for each case so that reports and loads of the previous case
      // cannot satisfy this one.
      driver_.commands.clear();
      driver_.reports.clear();
      driver_.loads.clear();
      // The server's leaving page is told how to leave and where to go.
      const std::string leave =
          server_->url("/leave?way=" + c.way + "&to=" + query_escaped(c.target));
      // The leaving page is loaded straight into the existing view, without a new window.
      webkit_web_view_load_uri(window.web_view(), leave.c_str());
      if (c.lands == Lands::OnTheOwnPage) {
        ASSERT_TRUE(pump_until([&] { return driver_.report("arrived") != nullptr; }));
        EXPECT_EQ(driver_.report("arrived")->outcome["ok"], true);
        // rfind at 0 only asks that the frame address start with the arrival page's address.
        EXPECT_EQ(driver_.report("arrived")->message.frame_url.rfind(arrived, 0), 0u)
            << driver_.report("arrived")->message.frame_url;
        EXPECT_TRUE(driver_.report("arrived")->message.main_frame);
      } else {
        // The engine's error page loads at the own-origin address, which is enough for loaded().
        ASSERT_TRUE(pump_until([&] { return driver_.loaded("/arrived.html"); }));
        // The page shows as about:blank and has no __QV_INVOKE__ function at all.
        EXPECT_EQ(page_value(window, "document.URL"), "\"about:blank\"");
        EXPECT_EQ(page_value(window, "typeof window.__QV_INVOKE__"), "\"undefined\"");
      }
      int reached = 0;
      for (const PageMessage& m : driver_.commands) {
        // Only messages whose body has the marker word are counted; each of them must come from
        // the server's http frame.
        if (m.body.find("attack") == std::string::npos) continue;
        ++reached;
        EXPECT_EQ(m.frame_scheme, "http") << m.body << " came as " << m.frame_url;
        EXPECT_EQ(m.frame_port, server_->port()) << m.body;
      }
      // The count is printed for the log and is not asserted.
      std::printf("[ %s ] %d calls of the leaving page reached the UI\n", c.name, reached);
    }
  });
}

// A document brought back from the history speaks for itself again, whether the engine restores
// it from its back-forward cache or loads it anew.
TEST_F(RemoteOriginTest, DocumentsComingBackThroughTheHistorySpeakForThemselves) {
  // The pageshow handler stores event.persisted in window.restored, true when the document came
  // back from the back-forward cache.
  driver_.pages["/history.html"] = local_page(
      "<p>history</p>", "addEventListener('pageshow', e => { window.restored = e.persisted; });");
  run_in_loop([&] {
    NativeWindow& window = open_main("history.html");
    const std::string remote = server_->url("/blank.html");
    const std::string call =
        "attempt('NAME', 'plugin:test|echo', { value: 'history' }).then(o => o.ok)";
    // Replaces NAME in the call with the given report name, runs it, waits for that report and
    // returns it (nullptr on timeout).
    auto attempt_as = [&](const std::string& name) {
      std::string script = call;
      // 4 is the length of "NAME".
      script.replace(script.find("NAME"), 4, name);
      (void)page_value(window, script);
      EXPECT_TRUE(pump_until([&] { return driver_.report(name) != nullptr; })) << name;
      return driver_.report(name);
    };
    webkit_web_view_load_uri(window.web_view(), remote.c_str());
    ASSERT_TRUE(pump_until([&] { return driver_.loaded("/blank.html"); }));
    // Two rounds cover both a first and a repeated return; the printed value shows which way the
    // engine brought the document back, and both are accepted.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      driver_.loads.clear();
      webkit_web_view_go_back(window.web_view());
      ASSERT_TRUE(pump_until([&] { return driver_.loaded("/history.html"); }));
      std::printf("[ round %d ] restored from the back-forward cache: %s\n", round,
                  page_value(window, "window.restored").c_str());
      const PageReport* own = attempt_as("back-" + std::to_string(round));
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->outcome["ok"], true) << own->outcome.dump();
      // Back on the own-origin document, the command goes through with that document's own
      // address.
      EXPECT_EQ(own->message.frame_url, "quorvantelios://localhost/history.html");

      driver_.loads.clear();
      webkit_web_view_go_forward(window.web_view());
      ASSERT_TRUE(pump_until([&] { return driver_.loaded("/blank.html"); }));
      const PageReport* theirs = attempt_as("forward-" + std::to_string(round));
      ASSERT_NE(theirs, nullptr);
      // Forward again on the remote document, the same call is refused and carries the server's
      // address.
      EXPECT_EQ(theirs->outcome["ok"], false);
      EXPECT_EQ(theirs->message.frame_url, remote);
    }
  });
}

// Returns a visible print dialog among the toplevel windows (the last one listed), or nullptr;
// g_list_free frees only the list, not the windows.
GtkPrintUnixDialog* open_print_dialog() {
  GtkPrintUnixDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_PRINT_UNIX_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_PRINT_UNIX_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// A press of a mouse button in the view, as the user makes it.
void press_in(WebKitWebView* view) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops a reference to the event's window, so the event takes its own with
  // g_object_ref.
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
  event->button.button = 1;
  // Button 1 pressed at 20, 20, inside the view.
  event->button.x = event->button.y = 20;
  // The event gets the default seat's pointer as its device, as a real press would have.
  gdk_event_set_device(
      event,
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)))));
  // gtk_main_do_event delivers the press through GTK's own dispatch, at once.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// print() from the page opens the print dialog only after the user's input in the view, once per
// input, and never while one is open; what the user confirms there is printed.
TEST_F(GtkBackendTest, PagePrintsOnlyAfterTheUsersInputAndThroughANonModalDialog) {
  driver_.pages["/print.html"] = local_page("<h1>Invoice 42</h1>", "");
  run_in_loop([&] {
    NativeWindow& window = open_main("print.html", true);
    XProbe x;
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid_of(window.gtk_window())); }));
    // Without input: print() returns at once, no dialog.
    EXPECT_EQ(page_value(window, "for (let i = 0; i < 50; ++i) print(); 'returned'"),
              "\"returned\"");
    EXPECT_EQ(open_print_dialog(), nullptr);

    press_in(window.web_view());
    // Three calls after a single press open one dialog, counted below.
    EXPECT_EQ(page_value(window, "print(); print(); print(); 'returned'"), "\"returned\"");
    GtkPrintUnixDialog* dialog = open_print_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    int dialogs = 0;
    GList* windows = gtk_window_list_toplevels();
    // Every print dialog among the toplevels is counted, visible or not.
    for (GList* w = windows; w; w = w->next) dialogs += GTK_IS_PRINT_UNIX_DIALOG(w->data);
    g_list_free(windows);
    EXPECT_EQ(dialogs, 1) << "one dialog for one press";

    // The user picks printing to a file and confirms.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("qv-print-" + std::to_string(getpid()) + ".pdf");
    std::filesystem::remove(out);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // The output setting takes a file URI, not a plain path.
    GText uri(g_filename_to_uri(out.c_str(), nullptr, nullptr));
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    gtk_print_unix_dialog_set_settings(dialog, settings);
    g_object_unref(settings);
    // It waits until the dialog has a selected printer before confirming.
    ASSERT_TRUE(pump_until([&] { return gtk_print_unix_dialog_get_selected_printer(dialog); }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Confirming closes the dialog before the loop is pumped again.
    EXPECT_EQ(open_print_dialog(), nullptr);
    ASSERT_TRUE(pump_until([&] {
      std::error_code ignored;
      return std::filesystem::file_size(out, ignored) > 100;
    })) << out;
    std::filesystem::remove(out);

    // The press was used up.
    EXPECT_EQ(page_value(window, "print(); 'returned'"), "\"returned\"");
    EXPECT_EQ(open_print_dialog(), nullptr);
  });
}

TEST_F(GtkBackendTest, CloseRequestIsAskedAndDestroysOnlyWhenAllowed) {
  run_in_loop([&] {
    NativeWindow& window = open_main("index.html", true);
    XProbe x;
    const unsigned long xid = xid_of(window.gtk_window());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));

    // The driver refuses the next close request.
    driver_.allow_close = [](std::string_view) { return false; };
    // The X client message a window manager sends when the user closes a window.
    x.send_delete_window(xid);
    ASSERT_TRUE(pump_until([&] { return driver_.close_requests.size() == 1; }));
    EXPECT_EQ(driver_.close_requests[0], "main");
    EXPECT_TRUE(backend_->has_window("main"));
    // After the refusal both the backend's window and its X window are still there.
    EXPECT_TRUE(x.exists(xid));

    driver_.allow_close = [](std::string_view) { return true; };
    x.send_delete_window(xid);
    ASSERT_TRUE(pump_until([&] { return driver_.count(WindowEvent::Kind::Destroyed) == 1; }));
    // Two requests were asked in all: the refused one and the allowed one.
    EXPECT_EQ(driver_.close_requests.size(), 2u);
    EXPECT_FALSE(backend_->has_window("main"));
    EXPECT_FALSE(x.exists(xid)) << "Destroyed comes after the native window is gone";
    // After Destroyed the label is unknown, so its state cannot be read.
    EXPECT_FALSE(backend_->window_state("main").ok());
  });
}

// A 32 x 32 image in one opaque colour: 1024 pixels of four RGBA bytes each, 4096 bytes in all.
Image solid_icon(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image;
  image.width = image.height = 32;
  for (int i = 0; i < 32 * 32; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

class TrayTest : public DesktopTest {};

TEST_F(TrayTest, IconUnderTrayerGetsClicksAndItsMenu) {
  run_in_loop([&] {
    TrayBuilder builder;
    builder.image = solid_icon(0x63, 0x66, 0xf1);
    builder.menu = Menu{{{"open", "Open Quorvantelios", true}, {"quit", "Quit", true}}};
    // A left click has to give click events but no menu.
    builder.menu_on_left_click = false;
    auto id = backend_->create_tray(builder);
    ASSERT_TRUE(id.ok());
    TrayIcon* tray = gtk_->tray_icon(*id);
    ASSERT_NE(tray, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // GtkStatusIcon is deprecated in GTK 3, so the deprecation warnings are silenced around its
    // calls.
    ASSERT_TRUE(pump_until([&] { return gtk_status_icon_is_embedded(tray->status_icon()); }))
        << "the tray host never embedded the icon";
    const unsigned long icon_xid = gtk_status_icon_get_x11_window_id(tray->status_icon());
#pragma GCC diagnostic pop

    // Found from outside, as a user's pointer would: through the X server.
    XProbe x;
    ASSERT_TRUE(pump_until([&] { return x.viewable(icon_xid); }));
    int ix = 0, iy = 0, iw = 0, ih = 0;
    ASSERT_TRUE(pump_until([&] {
      // The pixel at the icon's centre must be 0x6366f1, the colour that solid_icon was given
      // above.
      return x.geometry(icon_xid, ix, iy, iw, ih) && x.pixel(ix + iw / 2, iy + ih / 2) == 0x6366f1;
    })) << "the icon's image is not on screen";
    const std::string window = std::to_string(icon_xid);
    // xdotool moves the pointer to 8, 8 inside the icon's X window, waits for the move with
    // --sync, and clicks button 1.
    ASSERT_EQ(
        run_program({"xdotool", "mousemove", "--sync", "--window", window, "8", "8", "click", "1"}),
        0);
    // It waits until exactly one button-up click has been recorded.
    ASSERT_TRUE(pump_until([&] {
      int ups = 0;
      for (const auto& e : driver_.tray_events)
        ups += e.type == TrayIconEvent::Type::Click && e.button_state == MouseButtonState::Up;
      return ups == 1;
    }));
    std::vector<TrayIconEvent> clicks;
    for (const auto& e : driver_.tray_events) {
      if (e.type == TrayIconEvent::Type::Click) clicks.push_back(e);
    }
    // One left click gives two Click events: the press and the release.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].button, MouseButton::Left);
    EXPECT_EQ(clicks[0].button_state, MouseButtonState::Down);
    EXPECT_EQ(clicks[1].button_state, MouseButtonState::Up);
    EXPECT_EQ(clicks[1].id, *id);
    EXPECT_GT(clicks[1].rect.width, 0);
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(tray->menu()))) << "no menu on a left click";
    EXPECT_TRUE(pump_until([&] {
      for (const auto& e : driver_.tray_events) {
        if (e.type == TrayIconEvent::Type::Enter) return true;
      }
      return false;
    })) << "the pointer's arrival on the icon";
    screenshot("tray-icon");

    // Two clicks 40 ms apart where the pointer still is, over the icon, must give a left
    // DoubleClick.
    ASSERT_EQ(run_program({"xdotool", "click", "--repeat", "2", "--delay", "40", "1"}), 0);
    EXPECT_TRUE(pump_until([&] {
      for (const auto& e : driver_.tray_events) {
        if (e.type == TrayIconEvent::Type::DoubleClick && e.button == MouseButton::Left)
          return true;
      }
      return false;
    }));

    // A right click opens the menu.
    ASSERT_EQ(run_program({"xdotool", "click", "3"}), 0);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(tray->menu())); }));
    GList* items = gtk_container_get_children(GTK_CONTAINER(tray->menu()));
    ASSERT_EQ(g_list_length(items), 2u);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "Open Quorvantelios");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->next->data)), "Quit");
    GtkWidget* quit = GTK_WIDGET(items->next->data);
    g_list_free(items);
    // The item needs its own mapped GdkWindow before its screen position can be read below.
    ASSERT_TRUE(
        pump_until([&] { return gtk_widget_get_mapped(quit) && gtk_widget_get_window(quit); }));
    ASSERT_TRUE(wait_for_draw(gtk_widget_get_toplevel(GTK_WIDGET(tray->menu()))));
    screenshot("tray-menu");

    int qx = 0, qy = 0;
    // The item window's origin on the root window plus the centre of its allocation gives the
    // point to click.
    gdk_window_get_origin(gtk_widget_get_window(quit), &qx, &qy);
    GtkAllocation a;
    gtk_widget_get_allocation(quit, &a);
    ASSERT_EQ(run_program({"xdotool", "mousemove", "--sync", std::to_string(qx + a.x + a.width / 2),
                           std::to_string(qy + a.y + a.height / 2), "click", "1"}),
              0);
    ASSERT_TRUE(pump_until([&] { return !driver_.menu_ids.empty(); }));
    // Only the "quit" item was activated.
    EXPECT_EQ(driver_.menu_ids, (std::vector<std::string>{"quit"}));
  });
}

}  // namespace
}  // namespace qv::shell::gtk::testing
