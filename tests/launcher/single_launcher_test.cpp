// What the first launcher does with a later start's command line: shows and focuses window
// "main" unless it holds "--hidden", also for those that came before the application was built,
// and refuses it once "Quit" has begun. The hand-over comes from a thread other than the loop's,
// as it does in the program.

#include "launcher/single_launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "launcher_harness.h"
#include "server/quitting.h"

namespace qv::launcher {
namespace {

using testing::LauncherUnderTest;

bool hand_over_from_another_thread(HandOverInbox& inbox, const std::vector<std::string>& args) {
  bool taken = false;
  std::thread receiver([&] { taken = inbox.take(args); });
  receiver.join();
  return taken;
}

TEST(SingleLauncher, AHandOverShowsTheWindowUnlessItHoldsHidden) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool shows;
  };
  const Case cases[] = {
      {"program name alone", {"quorvantelios"}, true},
      {"nothing at all", {}, true},
      {"other arguments", {"quorvantelios", "--Hidden", "-hidden", "--hidden=1"}, true},
      {"--hidden", {"quorvantelios", "--hidden"}, false},
      {"--hidden among others", {"quorvantelios", "a", "--hidden", "b"}, false},
      {"--hidden as the program name", {"--hidden"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool before_the_app : {false, true}) {
      SCOPED_TRACE(before_the_app ? "taken before the application was built" : "taken after");
      LauncherUnderTest launcher;
      HandOverInbox inbox;
      if (!before_the_app) inbox.deliver_to(launcher.handle());
      ASSERT_FALSE(launcher.main_window().visible);
      EXPECT_TRUE(hand_over_from_another_thread(inbox, c.args));
      if (before_the_app) {
        launcher.settle();
        EXPECT_FALSE(launcher.main_window().visible);
        inbox.deliver_to(launcher.handle());
      }
      launcher.settle();
      EXPECT_EQ(launcher.main_window().visible, c.shows);
      EXPECT_EQ(launcher.main_window().focused, c.shows);
    }
  }
}

TEST(SingleLauncher, AHiddenHandOverLeavesAShownWindowShown) {
  LauncherUnderTest launcher;
  HandOverInbox inbox;
  inbox.deliver_to(launcher.handle());
  EXPECT_TRUE(hand_over_from_another_thread(inbox, {"quorvantelios"}));
  launcher.settle();
  ASSERT_TRUE(launcher.main_window().visible);
  EXPECT_TRUE(hand_over_from_another_thread(inbox, {"quorvantelios", "--hidden"}));
  launcher.settle();
  EXPECT_TRUE(launcher.main_window().visible);
}

TEST(SingleLauncher, OnceQuitHasBegunAHandOverIsRefused) {
  LauncherUnderTest launcher;
  HandOverInbox waiting;
  HandOverInbox delivering;
  delivering.deliver_to(launcher.handle());
  server::QUITTING.store(true);
  EXPECT_FALSE(hand_over_from_another_thread(waiting, {"quorvantelios"}));
  EXPECT_FALSE(hand_over_from_another_thread(delivering, {"quorvantelios"}));
  waiting.deliver_to(launcher.handle());  // nothing was kept
  launcher.settle();
  EXPECT_FALSE(launcher.main_window().visible);
  server::QUITTING.store(false);
}

}  // namespace
}  // namespace qv::launcher
