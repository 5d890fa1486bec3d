// The tray: "open" and a released left click reveal window "main"; "quit" ends the server child
// and the application with code 0; every other id and mouse event does nothing.

#include "launcher/tray_events.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "launcher_harness.h"
#include "server/server_state.h"

namespace qv::launcher {
namespace {

using shell::MouseButton;
using shell::MouseButtonState;
using shell::TrayIconEvent;
using testing::LauncherUnderTest;

TEST(TrayEvents, OpenRevealsAndFocusesTheWindow) {
  LauncherUnderTest launcher;
  // The window starts hidden after setup, so a visible window afterwards can only come from the
  // click.
  ASSERT_FALSE(launcher.main_window().visible);
  launcher.world().click_menu("open");
  launcher.settle();
  EXPECT_TRUE(launcher.main_window().visible);
  EXPECT_TRUE(launcher.main_window().focused);
  launcher.world().click_menu("open");  // already shown: shown and focused again
  launcher.settle();
  EXPECT_TRUE(launcher.main_window().visible);
  EXPECT_TRUE(launcher.main_window().focused);
}

TEST(TrayEvents, OtherMenuIdsDoNothing) {
  LauncherUnderTest launcher;
  // Ids are matched exactly: case changes, spaces, prefixes, longer words, the empty id and the
  // 5-character strings that keep a trailing NUL all differ from "open" and "quit".
  const std::string ids[] = {"Open",
                             "OPEN",
                             "open ",
                             " open",
                             "opened",
                             "ope",
                             "",
                             "Quit",
                             "QUIT",
                             "quit ",
                             "quitting",
                             std::string("open\0", 5),
                             std::string("quit\0", 5)};
  // All the clicks come before a single settle; afterwards the window must still be hidden and
  // QUITTING still false, so no click revealed the window or began quitting.
  for (const auto& id : ids) launcher.world().click_menu(id);
  launcher.settle();
  EXPECT_FALSE(launcher.main_window().visible);
  EXPECT_FALSE(server::QUITTING.load());
}

TEST(TrayEvents, OnlyAReleasedLeftClickReveals) {
  struct Case {
    const char* name;
    TrayIconEvent::Type type;
    MouseButton button;
    MouseButtonState state;
    bool reveals;
  };
  // Only a Click with Left and Up reveals. Each other case changes the type, the button or the
  // state; "left down" differs only in its state and "double left" only in its type.
  const Case cases[] = {
      {"left up", TrayIconEvent::Type::Click, MouseButton::Left, MouseButtonState::Up, true},
      {"left down", TrayIconEvent::Type::Click, MouseButton::Left, MouseButtonState::Down, false},
      {"right up", TrayIconEvent::Type::Click, MouseButton::Right, MouseButtonState::Up, false},
      {"right down", TrayIconEvent::Type::Click, MouseButton::Right, MouseButtonState::Down, false},
      {"middle up", TrayIconEvent::Type::Click, MouseButton::Middle, MouseButtonState::Up, false},
      {"double left", TrayIconEvent::Type::DoubleClick, MouseButton::Left, MouseButtonState::Up,
       false},
      {"enter", TrayIconEvent::Type::Enter, MouseButton::Left, MouseButtonState::Up, false},
      {"move", TrayIconEvent::Type::Move, MouseButton::Left, MouseButtonState::Up, false},
      {"leave", TrayIconEvent::Type::Leave, MouseButton::Left, MouseButtonState::Up, false},
  };
  LauncherUnderTest launcher;
  const auto tray = launcher.tray_id();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The window is hidden again through the loop before each event, so a reveal left over from an
    // earlier case cannot pass for one made by a later case.
    launcher.world().post([h = launcher.handle()] {
      (void)shell::hide_window(*shell::get_webview_window(h, "main"));
    });
    TrayIconEvent event;
    event.type = c.type;
    // The event carries the launcher's own tray id, the same one passed to tray_event.
    event.id = tray;
    event.button = c.button;
    event.button_state = c.state;
    launcher.world().tray_event(tray, event);
    launcher.settle();
    EXPECT_EQ(launcher.main_window().visible, c.reveals);
  }
}

TEST(TrayEvents, RevealWithoutTheWindowDoesNothing) {
  LauncherUnderTest launcher([](shell::context::AppContext& context) {
    // With the first configured window relabelled there is no window "main", and revealing must
    // not fall back to another window.
    context.config.application.windows.front().label = "other";
  });
  launcher.world().click_menu("open");
  // Both ways of revealing are tried: the "open" item and a left click on the icon.
  launcher.world().click_tray(launcher.tray_id(), MouseButton::Left);
  launcher.settle();
  const auto other = launcher.world().window("other");
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->visible);
  EXPECT_FALSE(launcher.world().window("main").has_value());
}

TEST(TrayEvents, QuitEndsTheServerChildAndExitsWithZero) {
  LauncherUnderTest launcher;
  auto child = testing::start_stand_in_server();
  const auto pid = child.id();
  *server::SERVER_PROCESS.lock() = std::move(child);

  launcher.world().click_menu("quit");
  EXPECT_EQ(launcher.wait_for_exit(), std::optional<int>(0));
  EXPECT_TRUE(server::QUITTING.load());
  EXPECT_TRUE(testing::wait_process_ended(pid));
  // The slot is emptied once the child has ended, so nothing is left to stop a second time.
  EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
  EXPECT_FALSE(launcher.main_window().destroyed) << "quit ends the loop, not the window";
}

// A logout's SIGTERM, a terminal's SIGHUP, a lost display, the session's end: each takes the same
// path as the tray's "Quit".
TEST(TrayEvents, EndsAskedForBySessionOrSystemTakeTheQuitPath) {
  // Each way is a function that asks the headless world to end; both are followed by the same
  // checks.
  const struct {
    const char* name;
    void (*trigger)(shell::headless::HeadlessWorld&);
  } ways[] = {
      {"tray quit", [](shell::headless::HeadlessWorld& w) { w.click_menu("quit"); }},
      {"end request", [](shell::headless::HeadlessWorld& w) { w.request_end(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    LauncherUnderTest launcher;
    // The window is shown first so that the checks below prove the quit path hides it without
    // destroying it.
    launcher.world().post([h = launcher.handle()] {
      (void)shell::show_window(*shell::get_webview_window(h, "main"));
    });
    auto child = testing::start_stand_in_server();
    const auto pid = child.id();
    *server::SERVER_PROCESS.lock() = std::move(child);

    way.trigger(launcher.world());
    EXPECT_EQ(launcher.wait_for_exit(), std::optional<int>(0));
    EXPECT_TRUE(server::QUITTING.load());
    EXPECT_TRUE(testing::wait_process_ended(pid));
    EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
    EXPECT_FALSE(launcher.main_window().visible);
    EXPECT_FALSE(launcher.main_window().destroyed);
  }
}

// A poisoned lock stays poisoned for the life of the process: run in a process of its own.
TEST(TrayEventsDeathTest, QuitWithAPoisonedSlotStillExits) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary instead
  // of a plain fork, which matters when other threads are alive.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::Checks checks;
        {
          LauncherUnderTest launcher;
          try {
            // The guard is still alive when the exception leaves its scope, which leaves the lock
            // poisoned; quitting must still end the loop with 0.
            auto slot = server::SERVER_PROCESS.lock();
            throw std::runtime_error("half-way");
          } catch (const std::runtime_error&) {
          }
          launcher.world().click_menu("quit");
          checks.expect(launcher.wait_for_exit() == std::optional<int>(0), "loop ended with 0");
        }
        checks.finish();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::launcher
