// How children end: the polite stop with its grace time, the stop of a listed process by id,
// the family that a child starts, and the bond that ends a child and its family with the
// launcher. Real processes and real signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tcp_listing.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using qv::testing::eventually;
using qv::testing::read_file;
using qv::testing::TempDir;

std::filesystem::path beside_tests(const char* name) {
  return current_exe_path().value().parent_path() / name;
}

ChildProcess start_probe(std::vector<std::filesystem::path> args) {
  SpawnRequest request;
  request.program = beside_tests("qv_process_probe");
  request.args = std::move(args);
  auto child = spawn_process(request);
  if (!child) throw std::runtime_error(io_error_text(child.error()));
  return std::move(child).value();
}

// Ends a child that a failed test left running.
struct Reaped {
  ChildProcess& child;
  ~Reaped() {
    if (!child.try_wait()) {
      (void)kill_process(child);
      (void)child.wait_for(10s);
    }
  }
};

TEST(StopProcess, AsksFirstThenForcesAfterTheGraceTime) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> args;
    std::filesystem::path ready;  // created by the probe once its signal handling is in place
    ExitStatus expected;
  };
  const Case cases[] = {
      {"default handling ends by SIGTERM", {"sleep"}, {}, ExitStatus{std::nullopt, SIGTERM}},
      {"a handler finishes its write and exits",
       {"save-on-term", dir / "saved"},
       dir / "saved.ready",
       ExitStatus{0, 0}},
      {"SIGTERM ignored: SIGKILL after the grace time",
       {"ignore-term", dir / "ignoring"},
       dir / "ignoring",
       ExitStatus{std::nullopt, SIGKILL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child = start_probe(c.args);
    Reaped guard{child};
    if (!c.ready.empty()) {
      ASSERT_TRUE(eventually([&] { return std::filesystem::exists(c.ready); }));
    }
    auto stopped = stop_process(child, 300ms);
    ASSERT_TRUE(stopped) << io_error_text(stopped.error());
    EXPECT_EQ(stopped.value(), c.expected);
    EXPECT_EQ(child.try_wait(), std::optional<ExitStatus>(c.expected));
  }
  EXPECT_EQ(read_file(dir / "saved"), "saved");
}

TEST(StopProcess, AnEndedChildGivesItsStatusAndIsNeverSignalled) {
  ChildProcess child = start_probe({"exit", "7"});
  ASSERT_TRUE(child.wait_for(10s));
  auto stopped = stop_process(child, 300ms);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped.value(), (ExitStatus{7, 0}));
  ChildProcess none(nullptr);
  EXPECT_FALSE(stop_process(none, 300ms));
}

TEST(StopListedProcess, AsksFirstThenForcesAndRefusesTextsThatAreNoId) {
  for (const char* bad : {"", "0", "-1", "abc", "12x", "+5", " 5", "99999999999"}) {
    SCOPED_TRACE(bad);
    auto r = stop_listed_process(bad, 300ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(io_error_text(r.error()), "invalid process id");
  }
  TempDir dir;
  ChildProcess polite = start_probe({"save-on-term", dir / "saved"});
  Reaped polite_guard{polite};
  ChildProcess stubborn = start_probe({"ignore-term", dir / "ignoring"});
  Reaped stubborn_guard{stubborn};
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(dir / "saved.ready") &&
           std::filesystem::exists(dir / "ignoring");
  }));
  ASSERT_TRUE(stop_listed_process(std::to_string(polite.id()), 300ms));
  ASSERT_TRUE(stop_listed_process(std::to_string(stubborn.id()), 300ms));
  EXPECT_EQ(polite.wait_for(10s), std::optional<ExitStatus>(ExitStatus{0, 0}));
  EXPECT_EQ(stubborn.wait_for(10s), std::optional<ExitStatus>(ExitStatus{std::nullopt, SIGKILL}));
  EXPECT_EQ(read_file(dir / "saved"), "saved");
}

pid_t read_pid(const std::filesystem::path& file) {
  return static_cast<pid_t>(std::stol(read_file(file)));
}

// Neither running nor a zombie: ended and reaped.
bool gone(pid_t pid) {
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

pid_t parent_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')') + 4;  // past ") S "
  return static_cast<pid_t>(std::stol(stat.substr(at)));
}

// Kills a helper that a failed test left running.
struct HelperGuard {
  std::filesystem::path file;
  ~HelperGuard() {
    if (!std::filesystem::exists(file)) return;
    const pid_t pid = read_pid(file);
    if (!gone(pid)) ::kill(pid, SIGKILL);
  }
};

TEST(ProcessFamily, AStopEndsWhatTheChildStartedToo) {
  struct Case {
    const char* name;
    const char* helper;
    const char* leader;
    ExitStatus expected;
  };
  const Case cases[] = {
      {"a helper that ends when asked", "plain", "stays", ExitStatus{std::nullopt, SIGTERM}},
      {"a helper that ignores SIGTERM: SIGKILL after the grace time", "stubborn", "stays",
       ExitStatus{std::nullopt, SIGTERM}},
      {"a helper whose parent has already exited", "plain", "leaves", ExitStatus{5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HelperGuard helper_guard{dir / "helper.pid"};
    ChildProcess child = start_probe({"family", dir / "helper.pid", c.helper, c.leader});
    Reaped guard{child};
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "helper.pid"); }));
    const pid_t helper = read_pid(dir / "helper.pid");
    if (std::string_view(c.leader) == "leaves") {
      ASSERT_TRUE(child.wait_for(10s));
      // The orphan came back to this process, not to the system's reaper.
      ASSERT_EQ(parent_of(helper), ::getpid());
    }
    const auto asked = std::chrono::steady_clock::now();
    auto stopped = stop_process(child, 300ms);
    ASSERT_TRUE(stopped) << io_error_text(stopped.error());
    EXPECT_EQ(stopped.value(), c.expected);
    EXPECT_TRUE(gone(helper)) << "the helper outlived the stop";
    if (std::string_view(c.helper) == "stubborn") {
      EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms) << "no grace time for the helper";
    }
    EXPECT_FALSE(kill_process(child)) << "a family that is gone was signalled";
  }
}

// Our own server of an earlier run leads its group: the clean-up ends its helpers with it.
TEST(StopListedProcess, EndsTheGroupOfAProcessThatLeadsOne) {
  TempDir dir;
  HelperGuard helper_guard{dir / "helper.pid"};
  ChildProcess child = start_probe({"family", dir / "helper.pid", "stubborn", "stays"});
  Reaped guard{child};
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "helper.pid"); }));
  const pid_t helper = read_pid(dir / "helper.pid");
  ASSERT_TRUE(stop_listed_process(std::to_string(child.id()), 300ms));
  EXPECT_EQ(child.wait_for(10s), std::optional<ExitStatus>(ExitStatus{std::nullopt, SIGTERM}));
  EXPECT_TRUE(eventually([&] { return gone(helper); })) << "the helper outlived the clean-up";
}

TEST(ProcessFamily, OrphansAreReapedAsTheyEnd) {
  TempDir dir;
  HelperGuard helper_guard{dir / "helper.pid"};
  ChildProcess child = start_probe({"family", dir / "helper.pid", "plain", "leaves"});
  Reaped guard{child};
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "helper.pid"); }));
  const pid_t helper = read_pid(dir / "helper.pid");
  EXPECT_EQ(child.wait_for(10s), std::optional<ExitStatus>(ExitStatus{5, 0}));
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return gone(helper); })) << "the ended orphan stays a zombie";
  EXPECT_TRUE(eventually([&] { return !kill_process(child); }));
}

// The launcher stand-in starts the probe from a thread that ends at once; the probe must live on
// after that thread and end with the stand-in, even when the stand-in is killed outright.
TEST(ChildBond, AChildOutlivesTheThreadThatStartedItButNotTheLauncher) {
  // Orphans come to this process, so that their end can be seen with its signal.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir dir;
  SpawnRequest request;
  request.program = beside_tests("qv_bound_parent");
  request.args = {dir / "child.pid"};
  auto parent = spawn_process(request);
  ASSERT_TRUE(parent);
  Reaped parent_guard{parent.value()};
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(dir / "child.pid") || parent->try_wait().has_value();
  }));
  ASSERT_FALSE(parent->try_wait()) << "the child ended with the thread that started it";
  const pid_t child = static_cast<pid_t>(std::stol(read_file(dir / "child.pid")));
  ASSERT_GT(child, 0);

  ASSERT_TRUE(kill_process(parent.value()));
  ASSERT_TRUE(parent->wait_for(10s));
  int raw = 0;
  const bool ended = eventually([&] { return ::waitpid(child, &raw, WNOHANG) == child; });
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &raw, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(ended) << "the child outlived the launcher";
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
}

// The death signal reaches the child alone; what the child started must end with the launcher
// too, even a helper that ignores SIGTERM and whose parent is killed outright.
TEST(ChildBond, WhatTheChildStartedEndsWithAKilledLauncher) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir dir;
  HelperGuard helper_guard{dir / "helper.pid"};
  SpawnRequest request;
  request.program = beside_tests("qv_bound_parent");
  request.args = {dir / "child.pid", "family", dir / "helper.pid", "stubborn", "stays"};
  auto parent = spawn_process(request);
  ASSERT_TRUE(parent);
  Reaped parent_guard{parent.value()};
  ASSERT_TRUE(eventually([&] {
    return (std::filesystem::exists(dir / "child.pid") &&
            std::filesystem::exists(dir / "helper.pid")) ||
           parent->try_wait().has_value();
  }));
  ASSERT_FALSE(parent->try_wait());
  const pid_t child = read_pid(dir / "child.pid");
  const pid_t helper = read_pid(dir / "helper.pid");

  ASSERT_EQ(::kill(static_cast<pid_t>(parent->id()), SIGKILL), 0);
  ASSERT_TRUE(parent->wait_for(10s));
  int raw = 0;
  const bool ended = eventually([&] { return ::waitpid(helper, &raw, WNOHANG) == helper; });
  ::waitpid(child, nullptr, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(ended) << "the helper outlived the launcher";
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
}

}  // namespace
}  // namespace qv::platform
