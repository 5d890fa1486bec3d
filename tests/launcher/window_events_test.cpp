// Closing hides the window while the server lives on, unless no tray icon is there to bring it
// back: then it ends the application as "Quit" does. A destroyed window ends the server child,
// except when the slot's lock is poisoned.

#include <gtest/gtest.h>

#include <stdexcept>

#include "launcher_harness.h"
#include "server/server_state.h"

namespace qv::launcher {
namespace {

using shell::WindowEvent;
using testing::LauncherUnderTest;

// The id is read before the child is moved into the slot, and the test uses it afterwards to look
// for the process.
std::int64_t store_stand_in_server() {
  auto child = testing::start_stand_in_server();
  const auto pid = child.id();
  // The guard holds the slot only for the store and is released when the function returns.
  auto slot = server::SERVER_PROCESS.lock();
  *slot = std::move(child);
  return pid;
}

// True only when the slot holds a child with this exact id; for an empty slot id() is never
// called.
bool slot_holds(std::int64_t pid) {
  auto slot = server::SERVER_PROCESS.lock();
  return slot->has_value() && (*slot)->id() == pid;
}

// The guard is alive as the exception leaves its scope, which poisons the lock; the exception is
// swallowed, so the poisoning is the only thing that remains.
void poison_server_slot() {
  try {
    auto slot = server::SERVER_PROCESS.lock();
    throw std::runtime_error("a holder fails half-way");
  } catch (const std::runtime_error&) {
  }
}

TEST(WindowEvents, CloseRequestsHideTheWindowAndKeepTheServer) {
  LauncherUnderTest launcher;
  launcher.world().post(
      [h = launcher.handle()] { (void)shell::show_window(*shell::get_webview_window(h, "main")); });
  const auto pid = store_stand_in_server();
  // Three closes in a row must each hide without destroying; a repeated close on a hidden window
  // must not turn into quitting.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    launcher.world().request_close("main");
    launcher.settle();
    const auto window = launcher.main_window();
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.destroyed);
  }
  // Hiding is not quitting: the child stays in the slot, still runs, and QUITTING stays false.
  EXPECT_TRUE(slot_holds(pid));
  EXPECT_FALSE(testing::process_ended(pid));
  EXPECT_FALSE(server::QUITTING.load());
}

TEST(WindowEvents, CloseWithNoTrayToReachQuitsAndEndsTheServer) {
  LauncherUnderTest launcher;
  launcher.world().post(
      [h = launcher.handle()] { (void)shell::show_window(*shell::get_webview_window(h, "main")); });
  const auto pid = store_stand_in_server();
  // Without a tray host no icon can bring the window back, so the close takes the Quit path
  // instead of hiding.
  launcher.world().set_tray_host(false);
  launcher.world().request_close("main");
  EXPECT_EQ(launcher.wait_for_exit(), std::optional<int>(0));
  EXPECT_TRUE(server::QUITTING.load());
  EXPECT_TRUE(testing::wait_process_ended(pid));
  EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
  // The Quit path: the window is hidden at the exit, not destroyed.
  EXPECT_FALSE(launcher.main_window().destroyed);
  EXPECT_FALSE(launcher.main_window().visible);
}

TEST(WindowEvents, CloseHidesAgainOnceTheTrayHostIsBack) {
  LauncherUnderTest launcher;
  launcher.world().set_tray_host(false);
  // The host goes away and comes back before the close; only its state at the close counts, so the
  // close hides.
  launcher.world().set_tray_host(true);
  launcher.world().post(
      [h = launcher.handle()] { (void)shell::show_window(*shell::get_webview_window(h, "main")); });
  launcher.world().request_close("main");
  launcher.settle();
  launcher.settle();  // an exit request made by the close would have run by now
  EXPECT_FALSE(launcher.main_window().visible);
  EXPECT_FALSE(server::QUITTING.load());
  // The loop still runs, so the close made no exit request.
  EXPECT_TRUE(launcher.world().loop_running());
}

TEST(WindowEvents, CloseAfterQuittingDestroysTheWindowAndEndsTheServer) {
  LauncherUnderTest launcher;
  const auto pid = store_stand_in_server();
  // With QUITTING already set, a close destroys the window instead of hiding it, and the server
  // child is ended.
  server::QUITTING.store(true);
  launcher.world().request_close("main");
  EXPECT_EQ(launcher.wait_for_exit(), std::optional<int>(0));
  EXPECT_TRUE(launcher.main_window().destroyed);
  EXPECT_TRUE(testing::wait_process_ended(pid));
  EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
}

// A Destroyed event with an empty slot still ends the loop with 0; the slot stays empty and the
// lock is not poisoned.
TEST(WindowEvents, DestroyedWithAnEmptySlotDoesNothing) {
  LauncherUnderTest launcher;
  launcher.world().emit_window_event("main", WindowEvent{WindowEvent::Kind::Destroyed});
  EXPECT_EQ(launcher.wait_for_exit(), std::optional<int>(0));
  EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
  EXPECT_FALSE(server::SERVER_PROCESS.is_poisoned());
}

// A poisoned lock stays poisoned for the life of the process: run in a process of its own.
TEST(WindowEventsDeathTest, DestroyedWithAPoisonedLockLeavesTheServerAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::Checks checks;
        std::int64_t pid = 0;
        {
          LauncherUnderTest launcher;
          pid = store_stand_in_server();
          poison_server_slot();
          launcher.world().emit_window_event("main", WindowEvent{WindowEvent::Kind::Destroyed});
          checks.expect(launcher.wait_for_exit() == std::optional<int>(0), "loop ended with 0");
          checks.expect(slot_holds(pid), "the slot keeps its child, and the lock is free again");
          checks.expect(!testing::process_ended(pid), "the server runs on");
          checks.expect(server::SERVER_PROCESS.is_poisoned(), "the lock stays poisoned");
        }
        {
          auto slot = server::SERVER_PROCESS.lock();  // a poisoned lock can still be taken
          if (slot->has_value()) (void)platform::kill_process(**slot);
        }
        checks.expect(testing::wait_process_ended(pid), "the stand-in server ended");
        checks.finish();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowEvents, DestroyedAfterTheServerEndedEmptiesTheSlot) {
  LauncherUnderTest launcher;
  const auto pid = store_stand_in_server();
  {
    // The child is killed while it is still in the slot; ** goes through the guard and then the
    // optional.
    auto slot = server::SERVER_PROCESS.lock();
    (void)platform::kill_process(**slot);
  }
  ASSERT_TRUE(testing::wait_process_ended(pid));
  // Destroyed with a child that has already ended must still empty the slot.
  launcher.world().emit_window_event("main", WindowEvent{WindowEvent::Kind::Destroyed});
  EXPECT_EQ(launcher.wait_for_exit(), std::optional<int>(0));
  EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
}

TEST(WindowEvents, OtherKindsChangeNothing) {
  LauncherUnderTest launcher;
  launcher.world().post(
      [h = launcher.handle()] { (void)shell::show_window(*shell::get_webview_window(h, "main")); });
  const auto pid = store_stand_in_server();
  // Six kinds that are neither a close nor a destruction; none may hide the shown window or touch
  // the server child.
  const WindowEvent::Kind kinds[] = {
      WindowEvent::Kind::Resized,  WindowEvent::Kind::Moved,
      WindowEvent::Kind::Focused,  WindowEvent::Kind::ScaleFactorChanged,
      WindowEvent::Kind::DragDrop, WindowEvent::Kind::ThemeChanged};
  // All six events are sent before a single settle.
  for (auto kind : kinds) launcher.world().emit_window_event("main", WindowEvent{kind});
  launcher.settle();
  EXPECT_TRUE(launcher.main_window().visible);
  EXPECT_TRUE(slot_holds(pid));
}

}  // namespace
}  // namespace qv::launcher
