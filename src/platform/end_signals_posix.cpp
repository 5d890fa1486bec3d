#include <signal.h>

#include <array>

#include "platform/end_signals.h"

namespace qv::platform {
namespace {

constexpr std::array kEndSignals = {SIGTERM, SIGINT, SIGHUP};

sigset_t end_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

void hold_end_signals() {
  const sigset_t set = end_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void release_end_signals() {
  const sigset_t set = end_signals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void end_signals_by_default() {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (const int sig : kEndSignals) ::sigaction(sig, &by_default, nullptr);
  release_end_signals();
}

}  // namespace qv::platform
