#pragma once
// Whether the user has pressed a key or a mouse button in a view since what the press was last
// used for. A key counts when it goes down after having been up, so a held key's auto-repeat is
// no new press; a mouse button counts on every press.
//
// Each feature that waits on the user's press keeps a tracker of its own: one press may let one
// download through and also open one link.
//
// Threads: one (the backend's loop thread).

#include <cstdint>
#include <vector>

namespace qv::shell {

class PressTracker {
 public:
  // `key` names a physical key (the hardware key code), so that a key's repeats, whatever
  // character they type, are one press. `time` is the event's own time stamp in milliseconds
  // (the window system's clock, which wraps): a web engine hands the keys a page did not take
  // back through the window, later, so a key's press may arrive again after its release; a
  // press stamped at or before the key's last release is such a copy and no press (synthetic
  // input presses and releases a key within one millisecond), and so is a release stamped as
  // the key's last one.
  void key_down(std::uint32_t key, std::uint32_t time);
  void key_up(std::uint32_t key, std::uint32_t time);
  void button_down();
  // The window lost the keyboard: the releases of keys held now go elsewhere.
  void focus_lost();

  // True once per press since the last call that found one: presses before it count as one.
  bool take();

 private:
  struct Release {
    std::uint32_t key;
    std::uint32_t time;
  };
  std::vector<std::uint32_t> keys_down_;
  std::vector<Release> releases_;  // the last release of each key released so far
  bool pressed_ = false;
};

}  // namespace qv::shell
