#include <signal.h>

#include <array>
#include <cstddef>

#include "platform/end_signals.h"

namespace qv::platform {
namespace {

constexpr std::array kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// Set by the handler, read by the main thread once the real handler stands.
volatile sig_atomic_t g_noted[kEndSignals.size()] = {};

void note_end_signal(int sig) {
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    if (kEndSignals[i] == sig) g_noted[i] = 1;
  }
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

bool still_noting(int sig) {
  struct sigaction current {};
  return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == &note_end_signal;
}

// Raises what was noted, each signal once, to whatever handles it now.
void raise_noted() {
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    if (g_noted[i] == 0) continue;
    g_noted[i] = 0;
    ::raise(kEndSignals[i]);
  }
}

}  // namespace

void hold_end_signals() {
  for (const int sig : kEndSignals) {
    if (!still_noting(sig)) set_handler(sig, &note_end_signal);
  }
}

void release_end_signals() {
  for (const int sig : kEndSignals) {
    if (still_noting(sig)) set_handler(sig, SIG_DFL);
  }
  raise_noted();
}

void end_signals_by_default() {
  for (const int sig : kEndSignals) set_handler(sig, SIG_DFL);
  raise_noted();
}

}  // namespace qv::platform
