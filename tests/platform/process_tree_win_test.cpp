// Which processes descend from which, program names, the listeners of a port, how a child ended
// and making folders on Windows, with real processes and sockets (under Wine by
// tools/test-windows.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/exit_status_text.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_tree.h"
#include "platform/tcp_listing.h"
#include "platform/win/windows_api.h"
#include "support/loopback_listener.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A started probe, ended when the test ends.
struct Probe {
  ChildProcess child;
  ~Probe() {
    if (!child.try_wait()) {
      (void)kill_process(child);
      (void)child.wait_for(10s);
    }
  }
};

Probe start_probe(std::vector<fs::path> args) {
  SpawnRequest request;
  request.program = current_exe_path().value().parent_path() / L"qv_process_probe_win.exe";
  request.args = std::move(args);
  auto child = spawn_process(request);
  if (!child) throw std::runtime_error("cannot start the probe");
  return Probe{std::move(child).value()};
}

TEST(ProcessTreeWin, AChildDescendsFromUsAndWeDoNotFromIt) {
  Probe probe = start_probe({L"sleep"});
  const std::int64_t self = ::GetCurrentProcessId();
  const std::int64_t child = probe.child.id();
  struct Case {
    std::int64_t root, pid;
    bool expected;
  };
  for (const Case& c : {Case{self, self, true}, Case{self, child, true}, Case{child, child, true},
                        Case{child, self, false}, Case{0, child, false}}) {
    auto result = is_same_or_descendant(c.root, c.pid);
    ASSERT_TRUE(result) << c.root << " / " << c.pid;
    EXPECT_EQ(result.value(), c.expected) << "root " << c.root << ", pid " << c.pid;
  }
  EXPECT_EQ(process_name(child).value(), "qv_process_probe_win.exe");
}

TEST(ProcessTreeWin, AnEndedProcessIsNoLongerFound) {
  Probe probe = start_probe({L"exit", L"3"});
  const std::int64_t pid = probe.child.id();
  ASSERT_EQ(probe.child.wait_for(20s), (ExitStatus{3, 0}));
  // Its handle is still open here, so its id is not given again meanwhile; Windows keeps an
  // ended process out of the process list all the same.
  EXPECT_FALSE(process_name(pid));
  EXPECT_FALSE(is_same_or_descendant(::GetCurrentProcessId(), pid));
}

// Windows names the owner of every listener; Wine gives every socket the owner 0, which the
// layer reports as "owners not reported".
TEST(LoopbackPortListenersWin, FindsTheListenerAndItsOwner) {
  qv::testing::LoopbackListener own;
  auto listeners = loopback_port_listeners(own.port());
  ASSERT_TRUE(listeners);
  ASSERT_EQ(listeners.value().size(), 1u);
  const PortListener& found = listeners.value()[0];
  std::printf("the system reports the listener's owner: %s\n",
              found.owners_reported ? "yes" : "no");
  if (found.owners_reported) {
    EXPECT_EQ(found.pid, std::optional<std::int64_t>(::GetCurrentProcessId()));
  } else {
    EXPECT_EQ(found.pid, std::nullopt);
  }
  own.close();
  auto none = loopback_port_listeners(own.port());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(ExitStatusTextWin, SmallCodesInDecimalSystemStatusesInHex) {
  EXPECT_EQ(exit_status_text(ExitStatus{1, 0}), "exit code 1");
  EXPECT_EQ(exit_status_text(ExitStatus{static_cast<int>(0xC0000005U), 0}), "exit code 0xC0000005");
}

TEST(CreateDirAllWin, MakesEveryLevelAndRefusesAFileInTheWay) {
  const fs::path base =
      fs::temp_directory_path() / (L"qv-dirs-" + std::to_wstring(::GetCurrentProcessId()));
  EXPECT_TRUE(create_dir_all(base / L"a" / L"b"));
  EXPECT_TRUE(fs::is_directory(base / L"a" / L"b"));
  EXPECT_TRUE(create_dir_all(base / L"a"));
  std::ofstream(base / L"file") << "x";
  auto in_the_way = create_dir_all(base / L"file");
  ASSERT_FALSE(in_the_way);
  EXPECT_EQ(in_the_way.error().os_code, ERROR_DIRECTORY);
  auto under_file = create_dir_all(base / L"file" / L"logs");
  EXPECT_FALSE(under_file);
  std::ofstream(base / L"new") << "new";
  std::ofstream(base / L"old") << "old";
  EXPECT_TRUE(replace_file(base / L"new", base / L"old"));
  std::ifstream old(base / L"old");
  std::string text;
  old >> text;
  EXPECT_EQ(text, "new");
  old.close();
  std::error_code ec;
  fs::remove_all(base, ec);
}

}  // namespace
}  // namespace qv::platform
