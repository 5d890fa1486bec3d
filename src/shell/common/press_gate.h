#pragma once
// Ties what a page may do only on the user's behalf (hand an address to the desktop, and later
// printing or downloads) to the user's presses: each press lets one such thing through.
//
// A key counts when it goes down after having been up, so a held key's auto-repeat is no new
// press; a mouse button counts on every press. Whatever the presses, no more than
// kMostPerSecond things go through in any one second, so that no page can turn a burst of input
// into a flood of programs.
//
// Threads: one (the backend's loop thread).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::shell {

class PressGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMostPerSecond = 3;

  // `key` names a physical key (the hardware key code), so that a key's repeats, whatever
  // character they type, are one press. `time` is the event's own time stamp in milliseconds
  // (the window system's clock, which wraps): a web engine hands the keys a page did not take
  // back through the window, later, so a key's press may arrive again after its release; a
  // press from before the key's last release is such a copy and no press.
  void key_down(std::uint32_t key, std::uint32_t time);
  void key_up(std::uint32_t key, std::uint32_t time);
  void button_down();
  // The window lost the keyboard: the releases of keys held now go elsewhere.
  void focus_lost();

  // True once per press since the last call that used one, while the rate allows. A press is
  // used up by the call that finds it, also when the rate refuses.
  bool take(Clock::time_point now);
  // For a backend that cannot see the input: the engine's word that one request came from the
  // user stands for a press; only the rate applies.
  bool take_engine_gesture(Clock::time_point now);

 private:
  bool within_rate(Clock::time_point now);

  struct Release {
    std::uint32_t key;
    std::uint32_t time;
  };
  std::vector<std::uint32_t> keys_down_;
  std::vector<Release> releases_;  // the last release of each key released so far
  bool pressed_ = false;
  // When the last kMostPerSecond went through, oldest first; empty slots are "long ago".
  std::array<Clock::time_point, kMostPerSecond> recent_{};
  std::size_t taken_ = 0;
};

}  // namespace qv::shell
