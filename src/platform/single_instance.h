#pragma once
// One launcher per user session. The first start holds a session-wide claim for its whole life
// and receives the command lines of later starts; a later start hands its command line over to
// the first and ends.
//
// POSIX: "<name>.lock" in $XDG_RUNTIME_DIR (when it names no folder: the folder
// "/tmp/<name>-<uid>", made private to the user and refused when anyone else could write to it
// or it is not a plain folder of the user's own), held with flock, and the
// Unix socket "<name>.sock" beside it on which the first listens. The lock, not the socket,
// tells whether a first launcher is alive: a socket left by a killed launcher is replaced.
// Windows: the named mutex "Local\<name>.launcher" in the session's namespace, and a
// message-only window of class "<name>.hand-over" that takes the command line as WM_COPYDATA;
// the later start lets the first take the foreground (AllowSetForegroundWindow).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// Called on the receiving thread with a later start's command line (UTF-8, the program name
// first). True takes the hand-over; false refuses it (the first launcher is ending), and the
// later start then waits for the claim to become free.
using HandOverHandler = std::function<bool(std::vector<std::string> args)>;

// The first launcher's claim. Released, it stops receiving and frees the claim.
class FirstInstance {
 public:
  struct State;  // per platform
  explicit FirstInstance(std::unique_ptr<State> state);
  FirstInstance(FirstInstance&&) noexcept;
  FirstInstance& operator=(FirstInstance&&) noexcept;
  FirstInstance(const FirstInstance&) = delete;
  FirstInstance& operator=(const FirstInstance&) = delete;
  ~FirstInstance();

  // Starts receiving hand-overs on a thread of its own; at most once. Later starts that came
  // before wait for it (POSIX: in the socket's queue; Windows: they look for the window again).
  Result<void, IoError> serve(HandOverHandler handler);

 private:
  std::unique_ptr<State> state_;
};

// A later start whose command line the first launcher took.
struct HandedOver {};

using InstanceClaim = std::variant<FirstInstance, HandedOver>;

// Takes the claim named `name` (letters, digits, dots and hyphens), or hands `args` over to the
// launcher that holds it. While a holder exists but takes no hand-over (it is still starting, or
// ending), tries again until `patience` has passed, then fails.
Result<InstanceClaim, IoError> claim_or_hand_over(std::string_view name,
                                                  const std::vector<std::string>& args,
                                                  std::chrono::milliseconds patience);

// The command line as it travels: each argument followed by a zero byte. An argument holding a
// zero byte cannot travel whole and is cut there. Exposed for tests.
std::string encode_hand_over(const std::vector<std::string>& args);
std::vector<std::string> decode_hand_over(std::string_view bytes);

// The most that a hand-over may carry; longer ones are refused by the first launcher.
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;

}  // namespace qv::platform
