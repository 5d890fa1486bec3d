// The core on the headless backend: builder, start-up order, the threading rule, close requests,
// exit, tray and menu events, page loads, folders.
#include "shell/core/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/process.h"
#include "shell_test_support.h"

namespace qv::shell {
namespace {

using test::HeadlessApp;
using test::record;

// Turns an event kind into the word used in record lines. Kinds the switch does not list become
// "other".
std::string kind_name(WindowEvent::Kind k) {
  switch (k) {
    case WindowEvent::Kind::CloseRequested:
      return "close_requested";
    case WindowEvent::Kind::Destroyed:
      return "destroyed";
    case WindowEvent::Kind::Resized:
      return "resized";
    default:
      return "other";
  }
}

// Written by tests on the test thread and read by closing_handler on the loop thread, hence
// atomic. SetUp puts it back to true before each test.
std::atomic<bool> g_prevent{true};

// Like the launcher's handler: cancel and hide unless told to let closes through.
void closing_handler(const WebviewWindow& w, const WindowEvent& e) {
  // Each handler adds its line before acting, so the record order is the order in which the
  // handlers ran.
  record().add(kind_name(e.kind) + " " + w.label());
  // Only a close request with g_prevent set is cancelled. prevent_close comes before the hide, and
  // the hide's outcome is recorded as "hide ok" or as the error message.
  if (e.kind == WindowEvent::Kind::CloseRequested && g_prevent) {
    e.close_request->prevent_close();
    auto hidden = hide_window(w);
    record().add(std::string("hide ") + (hidden.ok() ? "ok" : hidden.error().message));
  }
}

// Registered after closing_handler in several tests, so the record shows that every handler got
// the event and in which order.
void second_handler(const WebviewWindow& w, const WindowEvent& e) {
  record().add("second " + kind_name(e.kind) + " " + w.label());
}

// Clears the process-wide record and restores g_prevent, because handlers are plain functions and
// can reach test state only through these globals.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record().clear();
    g_prevent = true;
  }
};

// ---- builder

class NamedPlugin final : public acl::CommandPlugin {
 public:
  // Its name is chosen by the test, and invoke always resolves with the tag as a quoted string, so
  // a test can tell which of two same-named plugins was kept.
  NamedPlugin(std::string name, std::string tag) : name_(std::move(name)), tag_(std::move(tag)) {}
  std::string_view name() const override { return name_; }
  std::optional<acl::CommandOutcome> invoke(const acl::Invocation&) override {
    return acl::CommandOutcome::resolved("\"" + tag_ + "\"");
  }
  const std::string& tag() const { return tag_; }

 private:
  std::string name_, tag_;
};

// Does nothing; its address is compared to confirm that set_setup_hook stores the given function.
Result<void> noop_setup(App&) {
  return {};
}

// Adding a plugin whose name is already present removes the earlier one and appends the new one at
// the end. After "autostart", "other", "autostart" the order is "other", "autostart", with tag
// "second". Window event handlers keep the order in which they were added.
TEST_F(RuntimeTest, BuilderReplacesSameNamedPluginAndAppendsHandlers) {
  AppBuilder b = new_app_builder();
  EXPECT_TRUE(b.plugins.empty());
  EXPECT_EQ(b.setup, nullptr);
  add_plugin(b, std::make_unique<NamedPlugin>("autostart", "first"));
  add_plugin(b, std::make_unique<NamedPlugin>("other", "x"));
  add_plugin(b, std::make_unique<NamedPlugin>("autostart", "second"));
  ASSERT_EQ(b.plugins.size(), 2u);
  EXPECT_EQ(b.plugins[0]->name(), "other");
  EXPECT_EQ(b.plugins[1]->name(), "autostart");
  EXPECT_EQ(static_cast<NamedPlugin&>(*b.plugins[1]).tag(), "second");
  set_setup_hook(b, noop_setup);
  EXPECT_EQ(b.setup, noop_setup);
  add_window_event_handler(b, closing_handler);
  add_window_event_handler(b, second_handler);
  EXPECT_EQ(b.window_event_handlers,
            (std::vector<WindowEventHandler>{closing_handler, second_handler}));
}

// The built runtime holds the shell's own plugins plus the builder's. The builder's "path"
// replaces the built-in one, as the "mine" payload from invoke shows. Lookups match the exact
// name, so "Window" is not found, and no "log" plugin is registered.
TEST_F(RuntimeTest, BuildRegistersShellPluginsThenBuildersOnesReplacingByName) {
  AppBuilder b = new_app_builder();
  add_plugin(b, make_autostart_plugin(LauncherKind::AppleScript, {"--hidden"}));
  add_plugin(b, std::make_unique<NamedPlugin>("path", "mine"));
  HeadlessApp h(std::move(b));
  const Runtime& rt = *h.app->runtime();
  for (auto name : {"app", "event", "image", "menu", "path", "resources", "tray", "webview",
                    "window", "autostart"}) {
    EXPECT_NE(rt.find(name), nullptr) << name;
  }
  EXPECT_EQ(rt.find("log"), nullptr);
  EXPECT_EQ(rt.find("Window"), nullptr);
  auto* path = rt.find("path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->invoke({"join", "{}", {}, "main", "main"})->payload, "\"mine\"");
}

// ---- start-up: windows, then setup once

Result<void> recording_setup(App& app) {
  // Runs as the setup hook on the loop thread. It checks that "main" already exists, records the
  // window's initial state as the world holds it, then shows and retitles the window; each change
  // must already be in the world on the next line.
  auto main = get_webview_window(app, "main");
  record().add(main ? "setup sees main" : "setup without main");
  auto world = test::current_world();
  auto before = world->window("main");
  record().add("setup: visible " + std::to_string(before->visible) + ", url " + before->url +
               ", title " + before->title);
  // On the loop thread an operation is carried out before it returns.
  (void)show_window(*main);
  record().add("after show: visible " + std::to_string(world->window("main")->visible));
  (void)set_window_title(*main, "titled in setup");
  record().add("after title: " + world->window("main")->title);
  // A handle for a label that was never created fails here with an error naming the label. In the
  // off-thread test below, the same call is queued and reported as success.
  auto ghost = show_window(WebviewWindow(get_app_handle(app), "ghost"));
  record().add(std::string("ghost: ") + (ghost.ok() ? "ok" : ghost.error().message));
  // Asking to exit with 7 from inside setup makes run_app_returning return 7 once setup has
  // returned.
  exit_app(get_app_handle(app), 7);
  return {};
}

// Windows must be made before setup: the journal starts with loop_ready and then the creation of
// main. The main window also gets its configured size, minimum size and centring.
TEST_F(RuntimeTest, ConfiguredWindowsExistBeforeTheSetupStepWhichRunsOnceOnTheLoopThread) {
  AppBuilder b = new_app_builder();
  set_setup_hook(b, recording_setup);
  HeadlessApp h(std::move(b));
  // recording_setup is a plain function, so it reaches the world through this process-wide slot.
  test::set_current_world(h.world);
  EXPECT_EQ(run_app_returning(std::move(h.app)), 7);
  EXPECT_EQ(record().lines(), (std::vector<std::string>{
                                  "setup sees main",
                                  "setup: visible 0, url quorvantelios://localhost/index.html, "
                                  "title Quorvantelios \xE2\x80\x94 GST Billing",
                                  "after show: visible 1",
                                  "after title: titled in setup",
                                  "ghost: no window labelled \"ghost\"",
                              }));
  auto main = h.world->window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->centered);
  EXPECT_EQ(main->inner.width, 1280);
  EXPECT_EQ(main->inner.height, 800);
  EXPECT_EQ(main->min_width, 900);
  EXPECT_EQ(main->min_height, 600);
  EXPECT_FALSE(main->destroyed);
  EXPECT_FALSE(main->visible);  // hidden at exit, not destroyed
  const auto journal = h.world->journal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], "loop_ready");
  EXPECT_EQ(journal[1], "create_window main quorvantelios://localhost/index.html");
  // No backend call was made from a thread other than the loop thread.
  EXPECT_EQ(h.world->off_thread_calls(), 0);
}

// Windows whose create flag is false are left out. "later" is never made, while "extra" is made
// after "main", and its app URL "/pages/other.html" is placed under the app's own scheme and host.
TEST_F(RuntimeTest, OnlyWindowsWithCreateOnAreMade) {
  auto ctx = test::real_context();
  auto second = ctx.config.application.windows.front();
  second.label = "later";
  second.create = false;
  ctx.config.application.windows.push_back(second);
  auto third = second;
  third.label = "extra";
  third.create = true;
  third.url = shell::context::WindowUrl::app("/pages/other.html");
  ctx.config.application.windows.push_back(third);
  AppBuilder b = new_app_builder();
  set_setup_hook(
      b, +[](App& app) -> Result<void> {
        exit_app(get_app_handle(app), 0);
        return {};
      });
  HeadlessApp h(std::move(b), std::move(ctx));
  EXPECT_EQ(run_app_returning(std::move(h.app)), 0);
  EXPECT_EQ(h.world->live_windows(), (std::vector<std::string>{"main", "extra"}));
  EXPECT_EQ(h.world->window("extra")->url, "quorvantelios://localhost/pages/other.html");
}

// Counts calls so the test can confirm that the failing setup ran exactly once.
int g_setup_calls = 0;
Result<void> failing_setup(App&) {
  ++g_setup_calls;
  return fail("no tray for you");
}

// A setup error ends the loop with 101 and writes the reason to stderr after the prefix "the
// application's setup step failed: ".
TEST_F(RuntimeTest, SetupErrorEndsTheLoopWith101AndSaysWhy) {
  AppBuilder b = new_app_builder();
  set_setup_hook(b, failing_setup);
  HeadlessApp h(std::move(b));
  // Reset here because SetUp does not touch this counter.
  g_setup_calls = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_app_returning(std::move(h.app)), 101);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the application's setup step failed: no tray for you"), std::string::npos)
      << err;
  EXPECT_EQ(g_setup_calls, 1);
}

TEST_F(RuntimeTest, SetupErrorEndsTheProcessWith101) {
  // Runs setup_failure_app as a child process so the whole exit path is seen: the exit code must
  // be 101, with no signal.
  auto ran = platform::run_and_capture(QV_SETUP_FAILURE_APP, {});
  ASSERT_TRUE(ran) << platform::io_error_text(ran.error());
  EXPECT_EQ(ran->status.code, 101);
  EXPECT_EQ(ran->status.signal, 0);
  // The line ends as the system's text streams end lines ("\r\n" on Windows).
  const bool line = ran->err.find("the application's setup step failed: no tray for you\n") !=
                        std::string::npos ||
                    ran->err.find("the application's setup step failed: no tray for you\r\n") !=
                        std::string::npos;
  EXPECT_TRUE(line) << ran->err;
  // The same text is the system's notice (on Windows a message box; here the tests' recorder).
  std::string out = ran->out;
  // Removing every '\r' lets one expected string match stdout whatever line endings were written.
  std::erase(out, '\r');
  EXPECT_NE(out.find("fatal notice: quorvantelios\nthe application's setup step failed: no "
                     "tray for you\n"),
            std::string::npos)
      << out;
}

// ---- the threading rule

TEST_F(RuntimeTest, OperationsFromAnotherThreadArePostedAndRunInOrder) {
  // The loop runs on a thread of its own here, so every call made from the test thread counts as
  // coming from another thread.
  auto [world, loop] = test::run_on_loop_thread(new_app_builder());
  ASSERT_TRUE(test::main_window_made(*world));

  // Hold the loop so that nothing posted can run yet.
  std::mutex m;
  std::condition_variable cv;
  bool release = false, holding = false;
  // The posted task blocks the loop thread until release is set. The test thread waits for
  // holding, so the block is surely in place before any operation below is posted, and the checks
  // on main's unchanged state cannot race with them.
  world->post([&] {
    std::unique_lock lock(m);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return holding; });
  }
  auto main = get_webview_window(loop.handle(), "main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(show_window(*main).ok());
  // Fifty scripts give a long enough run to show that posting order is kept.
  for (int i = 0; i < 50; ++i)
    EXPECT_TRUE(eval_script(*main, "step(" + std::to_string(i) + ")").ok());
  EXPECT_TRUE(focus_window(*main).ok());
  // A window that does not exist: queued all the same, so success.
  EXPECT_TRUE(show_window(WebviewWindow(loop.handle(), "ghost")).ok());
  EXPECT_FALSE(world->window("main")->visible);  // not carried out yet
  EXPECT_TRUE(world->window("main")->scripts.empty());
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // focus was posted last, so once main is focused everything posted before it has run.
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->focused; }));
  auto after = world->window("main");
  EXPECT_TRUE(after->visible);
  ASSERT_EQ(after->scripts.size(), 50u);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(after->scripts[static_cast<std::size_t>(i)], "step(" + std::to_string(i) + ")");

  // And the journal shows them in posting order: show, the scripts, focus.
  auto journal = world->journal();
  // Iterators into the same journal compare by position. A missing entry yields end(), which
  // compares after every found entry, so the checks below fail rather than pass.
  auto show = std::find(journal.begin(), journal.end(), "show_window main");
  auto focus = std::find(journal.begin(), journal.end(), "focus_window main");
  auto first = std::find(journal.begin(), journal.end(), "eval_script main step(0)");
  EXPECT_LT(show, first);
  EXPECT_LT(first, focus);
  exit_app(loop.handle(), 0);
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
  EXPECT_EQ(world->off_thread_calls(), 0);
}

// Four threads post 200 scripts each with no coordination. Scripts from different threads may
// interleave, but each thread's "t:i" entries must arrive with i counting up from 0.
TEST_F(RuntimeTest, PostingFromManyThreadsKeepsEachThreadsOrder) {
  auto [world, loop] = test::run_on_loop_thread(new_app_builder());
  ASSERT_TRUE(test::main_window_made(*world));
  auto main = *get_webview_window(loop.handle(), "main");
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        (void)eval_script(main, std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(
      world->wait_until([&] { return world->window("main")->scripts.size() == kThreads * kEach; }));
  std::vector<int> next(kThreads, 0);
  const auto scripts = world->window("main")->scripts;
  for (const auto& s : scripts) {
    // Each script reads "t:i". The part before ':' picks the thread, and the part after must equal
    // that thread's next expected number, which is then advanced.
    const int t = std::stoi(s.substr(0, s.find(':')));
    EXPECT_EQ(std::stoi(s.substr(s.find(':') + 1)), next[static_cast<std::size_t>(t)]++);
  }
}

// ---- close requests and exit

TEST_F(RuntimeTest, PreventedCloseKeepsTheWindowAndTheProcess) {
  // With g_prevent true, each close request is cancelled and the window hidden, and both handlers
  // see each request, closing_handler first. Each request adds three record lines, so two requests
  // give six.
  AppBuilder b = new_app_builder();
  add_window_event_handler(b, closing_handler);
  add_window_event_handler(b, second_handler);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(test::main_window_made(*world));
  (void)show_window(*get_webview_window(loop.handle(), "main"));
  world->request_close("main");
  world->request_close("main");  // again, already hidden: cancelled again
  ASSERT_TRUE(world->wait_until([&] { return record().lines().size() == 6; }));
  EXPECT_EQ(
      record().lines(),
      (std::vector<std::string>{"close_requested main", "hide ok", "second close_requested main",
                                "close_requested main", "hide ok", "second close_requested main"}));
  auto main = world->window("main");
  EXPECT_FALSE(main->destroyed);
  EXPECT_FALSE(main->visible);
  EXPECT_TRUE(world->loop_running());
  EXPECT_TRUE(get_webview_window(loop.handle(), "main").has_value());
  exit_app(loop.handle(), 0);
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
}

// With g_prevent false, a close request destroys the window, and Destroyed reaches the handlers
// once even though the test also emits a Destroyed event for it. The loop keeps running while
// "main" exists and exits with 0 once the last window is destroyed.
TEST_F(RuntimeTest, UnpreventedCloseDestroysThenDeliversDestroyedOnceThenExitsZero) {
  auto ctx = test::real_context();
  auto second = ctx.config.application.windows.front();
  second.label = "second";
  ctx.config.application.windows.push_back(second);
  AppBuilder b = new_app_builder();
  add_window_event_handler(b, closing_handler);
  g_prevent = false;
  auto [world, loop] = test::run_on_loop_thread(std::move(b), std::move(ctx));
  // Both configured windows must exist before one is closed.
  ASSERT_TRUE(world->wait_until([&] { return world->live_windows().size() == 2; }));

  world->request_close("second");
  // A backend that also reports the native destruction: must not reach the handlers twice.
  world->emit_window_event("second", WindowEvent{WindowEvent::Kind::Destroyed});
  ASSERT_TRUE(test::drain(*world));
  EXPECT_EQ(record().lines(),
            (std::vector<std::string>{"close_requested second", "destroyed second"}));
  EXPECT_TRUE(world->window("second")->destroyed);
  EXPECT_FALSE(get_webview_window(loop.handle(), "second").has_value());
  // A zero timeout only checks for exit, without waiting.
  EXPECT_FALSE(loop.wait_for_exit(std::chrono::milliseconds(0)).has_value());  // "main" remains

  world->request_close("main");
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
  EXPECT_EQ(record().lines(),
            (std::vector<std::string>{"close_requested second", "destroyed second",
                                      "close_requested main", "destroyed main"}));
  auto journal = world->journal();
  auto destroy = std::find(journal.begin(), journal.end(), "destroy_window main");
  auto quit = std::find(journal.begin(), journal.end(), "quit 0");
  // The window's destruction must be in the journal before the quit.
  EXPECT_LT(destroy, quit);
  EXPECT_NE(quit, journal.end());
}

// A window that disappears without a close request is still reported Destroyed once, and with no
// window left the loop exits with 0.
TEST_F(RuntimeTest, WindowThatVanishesIsReportedDestroyedOnce) {
  AppBuilder b = new_app_builder();
  add_window_event_handler(b, closing_handler);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(test::main_window_made(*world));
  world->vanish_window("main");
  world->emit_window_event("main", WindowEvent{WindowEvent::Kind::Destroyed});
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
  EXPECT_EQ(record().lines(), (std::vector<std::string>{"destroyed main"}));
}

// A Resized event for main reaches closing_handler and then second_handler. The one for an unknown
// label reaches neither.
TEST_F(RuntimeTest, OtherWindowEventsReachEveryHandlerInOrder) {
  AppBuilder b = new_app_builder();
  add_window_event_handler(b, closing_handler);
  add_window_event_handler(b, second_handler);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(test::main_window_made(*world));
  world->emit_window_event("main", WindowEvent{WindowEvent::Kind::Resized});
  world->emit_window_event("nobody", WindowEvent{WindowEvent::Kind::Resized});  // not ours
  // Draining before the exit makes sure both emitted events were handled first.
  ASSERT_TRUE(test::drain(*world));
  exit_app(loop.handle(), 0);
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
  EXPECT_EQ(record().lines(), (std::vector<std::string>{"resized main", "second resized main"}));
}

// Exit hides visible windows without a close request or a destruction. The first code asked for,
// 3, is the one returned, and the later 4 is ignored.
TEST_F(RuntimeTest, ExitHidesWindowsWithoutClosingThemAndTheFirstCodeWins) {
  AppBuilder b = new_app_builder();
  add_window_event_handler(b, closing_handler);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(test::main_window_made(*world));
  (void)show_window(*get_webview_window(loop.handle(), "main"));
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->visible; }));
  exit_app(loop.handle(), 3);
  exit_app(loop.handle(), 4);
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(3));
  auto main = world->window("main");
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->destroyed);
  EXPECT_TRUE(record().lines().empty());  // no close request, no destroyed
}

// ---- tray and menu

std::atomic<int> g_tray_count{0};

// Records every menu id, including ids no item has. "open" shows and focuses main if it still
// exists, and "quit" ends the loop with 0.
void on_menu(const AppHandle& app, const MenuEvent& e) {
  record().add("menu " + e.id);
  if (e.id == "open") {
    if (auto w = get_webview_window(app, "main")) {
      (void)show_window(*w);
      (void)focus_window(*w);
    }
  }
  if (e.id == "quit") exit_app(app, 0);
}

// Records the tray id, the event id, the button and its state. Only a button release shows main,
// so a press alone changes nothing.
void on_icon(const TrayHandle& tray, const TrayIconEvent& e) {
  record().add("icon " + tray.id() + " " + e.id + " " +
               (e.button == MouseButton::Left ? "left" : "other") + " " +
               (e.button_state == MouseButtonState::Down ? "down" : "up"));
  if (e.button_state == MouseButtonState::Up && get_webview_window(tray.app_handle(), "main")) {
    (void)show_window(*get_webview_window(tray.app_handle(), "main"));
  }
}

// Builds two menu items, a menu from them, and a tray with the default window icon and that menu.
// Any step that fails returns an error, which the runtime treats as a failed setup.
Result<void> tray_setup(App& app) {
  auto open = make_menu_item(app, "open", "Open Quorvantelios", true);
  auto quit = make_menu_item(app, "quit", "Quit", true);
  if (!open || !quit) return fail("menu item");
  auto menu = make_menu(app, {*open, *quit});
  if (!menu) return Unexpected{menu.error()};
  TrayBuilder tb = new_tray_builder();
  auto icon = get_default_window_icon(app);
  if (!icon) return fail("no icon");
  set_tray_image(tb, *icon);
  set_tray_menu(tb, *menu);
  // With the menu off for left clicks, a left click reaches on_icon as a down event and an up
  // event.
  set_tray_menu_on_left_click(tb, false);
  set_tray_menu_event_handler(tb, on_menu);
  set_tray_icon_event_handler(tb, on_icon);
  auto tray = build_tray_icon(std::move(tb), app);
  if (!tray) return Unexpected{tray.error()};
  ++g_tray_count;
  return {};
}

// One left click on the tray gives a down and an up event, both carrying the tray's id as the
// event id, and the up shows main. Menu ids match exactly: "Open" is recorded but acts on nothing,
// "open" shows and focuses main, and "quit" ends the loop with 0.
TEST_F(RuntimeTest, TrayIsBuiltAndItsEventsReachItsHandlers) {
  AppBuilder b = new_app_builder();
  set_setup_hook(b, tray_setup);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(world->wait_until([&] { return world->trays().size() == 1; }));
  const auto tray = world->trays().front();
  ASSERT_TRUE(tray.image.has_value());
  EXPECT_GT(tray.image->width, 0u);
  ASSERT_TRUE(tray.menu.has_value());
  ASSERT_EQ(tray.menu->items.size(), 2u);
  EXPECT_EQ(tray.menu->items[0].id, "open");
  EXPECT_EQ(tray.menu->items[0].label, "Open Quorvantelios");
  EXPECT_EQ(tray.menu->items[1].label, "Quit");
  EXPECT_FALSE(tray.menu_on_left_click);
  // No tooltip was set in tray_setup, so none is present.
  EXPECT_FALSE(tray.tooltip.has_value());

  world->click_tray(tray.id);
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->visible; }));
  (void)hide_window(*get_webview_window(loop.handle(), "main"));
  world->click_menu("Open");  // not an id of ours: the handler gets it and does nothing
  world->click_menu("open");
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->focused; }));
  world->click_menu("quit");
  EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
  EXPECT_EQ(record().lines(),
            (std::vector<std::string>{"icon " + tray.id + " " + tray.id + " left down",
                                      "icon " + tray.id + " " + tray.id + " left up", "menu Open",
                                      "menu open", "menu quit"}));
}

// Checks validation during setup. A menu with a repeated id is refused with a message naming that
// id, and an empty item id is refused. An image whose byte count is not width × height × 4 leaves
// the builder without an image, while 4 bytes for 1×1 is kept.
Result<void> checking_setup(App& app) {
  auto dup = make_menu(app, {MenuItem{"a", "A"}, MenuItem{"a", "B"}});
  record().add(dup.ok() ? "duplicate ids accepted" : dup.error().message);
  record().add(make_menu_item(app, "", "x", true).ok() ? "empty id accepted" : "empty id refused");
  TrayBuilder tb = new_tray_builder();
  set_tray_image(tb, Image{{1, 2, 3}, 1, 1});  // 3 bytes for a 1x1 RGBA image
  // After the mismatched image the builder holds no image at all.
  record().add(tb.image ? "bad image kept" : "bad image dropped");
  set_tray_image(tb, Image{{1, 2, 3, 4}, 1, 1});
  record().add(tb.image ? "good image kept" : "good image dropped");
  exit_app(get_app_handle(app), 0);
  return {};
}

TEST_F(RuntimeTest, MenusAndTrayImagesAreChecked) {
  AppBuilder b = new_app_builder();
  set_setup_hook(b, checking_setup);
  HeadlessApp h(std::move(b));
  EXPECT_EQ(run_app_returning(std::move(h.app)), 0);
  EXPECT_EQ(record().lines(),
            (std::vector<std::string>{"two menu items have the id \"a\"", "empty id refused",
                                      "bad image dropped", "good image kept"}));
}

// Called from the test thread while no loop runs: building the tray fails instead of being queued,
// and no backend call is made off the loop thread.
TEST_F(RuntimeTest, TrayCannotBeBuiltOffTheLoopThread) {
  HeadlessApp h(new_app_builder());
  App app(get_app_handle(*h.app));
  auto tray = build_tray_icon(new_tray_builder(), app);
  ASSERT_FALSE(tray.ok());
  EXPECT_EQ(h.world->off_thread_calls(), 0);
}

// ---- page loads

void on_load(const WebviewWindow& w, const PageLoadEvent& e) {
  // own_origin tells whether the loaded URL is on the app's own scheme and host; it is recorded as
  // "own" or "foreign".
  record().add("load " + w.label() + " " + e.url + (e.own_origin ? " own" : " foreign"));
}

// Loads of the app's own page and of a foreign URL both reach the handler in order, and the
// window's URL follows the last load.
TEST_F(RuntimeTest, PageLoadsReachPageLoadHandlers) {
  AppBuilder b = new_app_builder();
  add_page_load_handler(b, on_load);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(test::main_window_made(*world));
  world->finish_page_load("main", "quorvantelios://localhost/index.html");
  world->finish_page_load("main", "http://127.0.0.1:3000/");
  ASSERT_TRUE(world->wait_until([&] { return record().lines().size() == 2; }));
  EXPECT_EQ(record().lines(),
            (std::vector<std::string>{"load main quorvantelios://localhost/index.html own",
                                      "load main http://127.0.0.1:3000/ foreign"}));
  EXPECT_EQ(world->window("main")->url, "http://127.0.0.1:3000/");
}

// ---- folders, version, icon, arguments

// A program of ours started with arguments that need the system's quoting reads them back.
TEST_F(RuntimeTest, CommandLineFromTheSystemGivesEveryArgumentBackAsUtf8) {
  // Each text needs care from the system's quoting: an empty argument, an embedded quote, trailing
  // backslashes, a tab, and non-ASCII characters.
  const std::vector<std::u8string> texts = {u8"--hidden",
                                            u8"a b",
                                            u8"",
                                            u8"say \"hi\"",
                                            u8"back\\slash\\",
                                            u8"tab\there",
                                            u8"\u00fcml\u00e4ut \u20b9"};
  const std::vector<std::filesystem::path> args(texts.begin(), texts.end());
  // The child's first output field is its program name, which is why one more field than texts is
  // expected and the comparison uses i + 1.
  auto ran = platform::run_and_capture(QV_COMMAND_LINE_APP, args);
  ASSERT_TRUE(ran) << platform::io_error_text(ran.error());
  ASSERT_EQ(ran->status.code, 0) << ran->err;
  std::vector<std::string> seen;
  std::size_t start = 0;
  // Splits stdout at each NUL; any bytes after the last NUL are ignored.
  for (std::size_t end; (end = ran->out.find('\0', start)) != std::string::npos; start = end + 1) {
    seen.push_back(ran->out.substr(start, end - start));
  }
  ASSERT_EQ(seen.size(), texts.size() + 1) << ran->out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The expected string is the u8string's bytes copied unchanged, so the UTF-8 is compared byte
    // for byte.
    EXPECT_EQ(seen[i + 1], std::string(texts[i].begin(), texts[i].end()));
  }
}

// Joining before the check makes sure the body has finished running.
TEST_F(RuntimeTest, SpawnThreadRunsTheBody) {
  std::atomic<bool> ran{false};
  auto t = spawn_thread([&] { ran = true; });
  ASSERT_TRUE(t.ok());
  t->join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace qv::shell
