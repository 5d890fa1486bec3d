// The child of the single-instance tests: one start of a launcher, as far as the claim goes.
//   single_instance_probe NAME PATIENCE_MS MODE [ARGS...]
// MODE "take": as the first, takes every hand-over; "refuse": refuses every one (a first that
// is ending). Prints "first", "handed-over" or "error: <text>" on its first line; as the first,
// then one line "took: A|B|..." per hand-over taken (its arguments after the program name), and
// ends with 0 once it has taken one that holds "--stop-probe".
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/single_instance.h"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  const std::string name = argv[1];
  const std::chrono::milliseconds patience{std::atol(argv[2])};
  const bool refuse = std::string(argv[3]) == "refuse";
  std::vector<std::string> args{argv[0]};
  for (int i = 4; i < argc; ++i) args.emplace_back(argv[i]);

  auto claim = qv::platform::claim_or_hand_over(name, args, patience);
  if (!claim) {
    say("error: " + qv::platform::io_error_text(claim.error()));
    return 2;
  }
  if (std::holds_alternative<qv::platform::HandedOver>(claim.value())) {
    say("handed-over");
    return 0;
  }
  auto& first = std::get<qv::platform::FirstInstance>(claim.value());
  std::mutex mutex;
  std::condition_variable stopped;
  bool stop = false;
  auto served = first.serve([&](std::vector<std::string> given) {
    if (refuse) return false;
    std::string line = "took:";
    for (std::size_t i = 1; i < given.size(); ++i) line += (i == 1 ? " " : "|") + given[i];
    say(line);
    for (const auto& arg : given) {
      if (arg == "--stop-probe") {
        std::lock_guard lock(mutex);
        stop = true;
        stopped.notify_one();
      }
    }
    return true;
  });
  if (!served) {
    say("error: " + qv::platform::io_error_text(served.error()));
    return 3;
  }
  say("first");
  std::unique_lock lock(mutex);
  stopped.wait(lock, [&] { return stop; });
  return 0;  // the claim is released on the way out
}
