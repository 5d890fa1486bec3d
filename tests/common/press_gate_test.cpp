// One press, one thing done on the user's behalf: a held key is one press, a button press
// always one, and never more than a few a second.

#include "shell/common/press_gate.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t kEnter = 36;
constexpr std::uint32_t kSpace = 65;

TEST(PressGate, NothingGoesThroughWithoutAPress) {
  PressGate gate;
  const auto now = PressGate::Clock::now();
  EXPECT_FALSE(gate.take(now));
  gate.key_up(kEnter, 100);  // a release of a key pressed elsewhere is no press
  EXPECT_FALSE(gate.take(now + 1s));
}

TEST(PressGate, AHeldKeyIsOnePressUntilItIsReleased) {
  PressGate gate;
  auto now = PressGate::Clock::now();
  std::uint32_t time = 1000;
  gate.key_down(kEnter, time);
  EXPECT_TRUE(gate.take(now));
  // Auto-repeat: the same key down again and again, seconds apart.
  for (int repeat = 0; repeat < 60; ++repeat) {
    now += 50ms;
    time += 50;
    gate.key_down(kEnter, time);
    EXPECT_FALSE(gate.take(now)) << "repeat " << repeat;
  }
  gate.key_up(kEnter, time + 10);
  now += 2s;
  EXPECT_FALSE(gate.take(now)) << "a release is no press";
  gate.key_down(kEnter, time + 2000);
  EXPECT_TRUE(gate.take(now)) << "pressed again after the release";
}

TEST(PressGate, APressHandedRoundAgainAfterItsReleaseIsNoPress) {
  // The engine gives the window the keys the page did not take, later: the last repeat's copy
  // can come after the release.
  PressGate gate;
  const auto now = PressGate::Clock::now();
  gate.key_down(kEnter, 5000);
  gate.key_down(kEnter, 5000);  // the copy while the key is still down
  EXPECT_TRUE(gate.take(now));
  gate.key_down(kEnter, 5600);  // a repeat
  gate.key_up(kEnter, 5650);
  gate.key_down(kEnter, 5600);  // the repeat's copy, after the release
  EXPECT_FALSE(gate.take(now + 1s));
  gate.key_down(kEnter, 7000);
  EXPECT_TRUE(gate.take(now + 2s));
  // Across the wrap of the window system's clock.
  gate.key_up(kEnter, 0xfffffff0u);
  gate.key_down(kEnter, 0xffffffe0u);
  EXPECT_FALSE(gate.take(now + 3s));
  gate.key_down(kEnter, 0x10u);
  EXPECT_TRUE(gate.take(now + 3s));
}

TEST(PressGate, AnotherKeyWhileOneIsHeldAndEveryButtonPressCount) {
  PressGate gate;
  auto now = PressGate::Clock::now();
  gate.key_down(kEnter, 1000);
  EXPECT_TRUE(gate.take(now));
  gate.key_down(kSpace, 1100);
  now += 1s;
  EXPECT_TRUE(gate.take(now));
  gate.button_down();
  now += 1s;
  EXPECT_TRUE(gate.take(now));
  gate.button_down();  // no release needed between button presses
  now += 1s;
  EXPECT_TRUE(gate.take(now));
}

TEST(PressGate, APressIsUsedOnceAndManyPressesStillComeToAFewASecond) {
  PressGate gate;
  auto now = PressGate::Clock::now();
  gate.button_down();
  gate.button_down();
  EXPECT_TRUE(gate.take(now));
  EXPECT_FALSE(gate.take(now)) << "two presses before one request are one";

  int through = 0;
  for (int i = 0; i < 50; ++i) {  // 50 clicks in one second
    gate.button_down();
    through += gate.take(now + i * 20ms);
  }
  EXPECT_EQ(through, static_cast<int>(PressGate::kMostPerSecond) - 1);
  now += 1100ms;
  gate.button_down();
  EXPECT_TRUE(gate.take(now)) << "a second later the rate allows again";
}

TEST(PressGate, AFocusLossForgetsTheKeysHeld) {
  PressGate gate;
  const auto now = PressGate::Clock::now();
  gate.key_down(kEnter, 1000);
  EXPECT_TRUE(gate.take(now));
  gate.focus_lost();  // the release went to another window
  gate.key_down(kEnter, 3000);
  EXPECT_TRUE(gate.take(now + 1s));
}

TEST(PressGate, TheEnginesGesturesAreHeldToTheRate) {
  PressGate gate;
  const auto now = PressGate::Clock::now();
  int through = 0;
  for (int i = 0; i < 20; ++i) through += gate.take_engine_gesture(now + i * 10ms);
  EXPECT_EQ(through, static_cast<int>(PressGate::kMostPerSecond));
  EXPECT_TRUE(gate.take_engine_gesture(now + 1s));
}

}  // namespace
}  // namespace qv::shell
