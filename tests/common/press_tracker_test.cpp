// The press rule every feature shares, without the links' rate: what counts as the user's press,
// and that a press is used once.

#include "shell/common/press_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::shell {
namespace {

constexpr std::uint32_t kKey = 10;
constexpr std::uint32_t kOther = 11;

struct Event {
  enum Kind { Down, Up, Button, FocusLost, Take } kind;
  std::uint32_t key = 0;
  std::uint32_t time = 0;
  bool expected = false;  // for Take
};

struct Case {
  std::string name;
  std::vector<Event> events;
};

const std::vector<Case>& cases() {
  using E = Event;
  static const std::vector<Case> table = {
      {"a press and its release in one millisecond, then the engine's copy of the press",
       {{E::Down, kKey, 500},
        {E::Up, kKey, 500},
        {E::Take, 0, 0, true},
        {E::Down, kKey, 500},
        {E::Take, 0, 0, false},
        {E::Down, kKey, 501},
        {E::Take, 0, 0, true}}},
      {"the copy of a press that was used while the key was down",
       {{E::Down, kKey, 100},
        {E::Take, 0, 0, true},
        {E::Down, kKey, 100},
        {E::Up, kKey, 150},
        {E::Down, kKey, 100},
        {E::Take, 0, 0, false}}},
      {"the engine's copy of a release while the key is down again, then its repeats",
       {{E::Down, kKey, 100},
        {E::Up, kKey, 150},
        {E::Take, 0, 0, true},
        {E::Down, kKey, 300},
        {E::Take, 0, 0, true},
        {E::Up, kKey, 150},
        {E::Down, kKey, 330},
        {E::Down, kKey, 360},
        {E::Take, 0, 0, false},
        {E::Up, kKey, 400},
        {E::Down, kKey, 500},
        {E::Take, 0, 0, true}}},
      {"presses in quick succession each count, with no rate",
       {{E::Button},
        {E::Take, 0, 0, true},
        {E::Button},
        {E::Take, 0, 0, true},
        {E::Down, kKey, 1},
        {E::Take, 0, 0, true},
        {E::Down, kOther, 2},
        {E::Take, 0, 0, true}}},
      {"several presses before one use are one",
       {{E::Button},
        {E::Down, kKey, 1},
        {E::Up, kKey, 2},
        {E::Down, kKey, 3},
        {E::Take, 0, 0, true},
        {E::Take, 0, 0, false}}},
      {"a key held across a focus loss counts on its next press, not on its repeats",
       {{E::Down, kKey, 10},
        {E::Take, 0, 0, true},
        {E::FocusLost},
        {E::Down, kKey, 900},
        {E::Take, 0, 0, true},
        {E::Down, kKey, 930},
        {E::Take, 0, 0, false}}},
  };
  return table;
}

TEST(PressTracker, CountsEachPressOfTheUserOnce) {
  for (const Case& c : cases()) {
    PressTracker tracker;
    int step = 0;
    for (const Event& e : c.events) {
      ++step;
      switch (e.kind) {
        case Event::Down:
          tracker.key_down(e.key, e.time);
          break;
        case Event::Up:
          tracker.key_up(e.key, e.time);
          break;
        case Event::Button:
          tracker.button_down();
          break;
        case Event::FocusLost:
          tracker.focus_lost();
          break;
        case Event::Take:
          EXPECT_EQ(tracker.take(), e.expected) << c.name << ", step " << step;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace qv::shell
