// The end signals held during start-up, in child processes of the test's own: a held signal
// waits for the handler that comes later, goes back to its default action where nobody took it
// over, and nothing of the hold reaches a program that the held process starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/end_signals.h"

namespace qv::platform {
namespace {

volatile sig_atomic_t g_handled = 0;

void count_signal(int) {
  g_handled = g_handled + 1;
}

// Runs `body` in a forked child and gives its wait status; the body's return value is the exit
// code.
int in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(EndSignals, AHeldSignalReachesTheHandlerThatStandsAtRelease) {
  const int status = in_child([] {
    hold_end_signals();
    ::raise(SIGTERM);
    ::raise(SIGTERM);  // noted once: the application asks for its end once
    ::raise(SIGINT);
    struct sigaction handler {};
    handler.sa_handler = &count_signal;
    sigemptyset(&handler.sa_mask);
    ::sigaction(SIGTERM, &handler, nullptr);
    ::sigaction(SIGINT, &handler, nullptr);
    if (g_handled != 0) return 10;  // nothing reached it before the release
    release_end_signals();
    return g_handled == 2 ? 0 : 20 + g_handled;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndSignals, WithoutAHandlerTheReleaseEndsTheProcessByTheSignal) {
  const int status = in_child([] {
    hold_end_signals();
    ::raise(SIGHUP);
    release_end_signals();
    return 0;  // not reached: SIGHUP's default action ends the process
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

TEST(EndSignals, AProgramStartedWhileHeldCanBeAskedToEnd) {
  const int status = in_child([] {
    hold_end_signals();
    const pid_t program = ::fork();
    if (program == 0) {
      ::execl("/bin/sh", "sh", "-c", "kill -TERM $$; sleep 10", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int program_status = 0;
    ::waitpid(program, &program_status, 0);
    return WIFSIGNALED(program_status) && WTERMSIG(program_status) == SIGTERM ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndSignals, AFatalEndLetsTheSignalsEndTheProcess) {
  const int status = in_child([] {
    hold_end_signals();
    ::raise(SIGINT);
    end_signals_by_default();
    return 0;  // not reached
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace qv::platform
