// Which processes descend from which, program names, the listeners of a port and how a child
// ended, with real processes and sockets; and making log folders on real file systems.
#include "platform/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/exit_status_text.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/tcp_listing.h"
#include "support/eventually.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using qv::testing::eventually;
using qv::testing::read_file;
using qv::testing::TempDir;

// A started child, ended and reaped when the test ends.
struct Started {
  ChildProcess child;
  ~Started() {
    // Only a child that still runs is killed, so a test that already waited for it is left alone.
    if (!child.try_wait()) {
      (void)kill_process(child);
      (void)child.wait_for(10s);
    }
  }
};

Started start(const std::filesystem::path& program, std::vector<std::filesystem::path> args,
              const FileHandle* out = nullptr) {
  SpawnRequest request;
  request.program = program;
  request.args = std::move(args);
  if (out != nullptr) request.out = OutputTarget::to_file(*out);
  auto child = spawn_process(request);
  // A throw rather than an ASSERT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value; the exception fails the calling test.
  if (!child) throw std::runtime_error("cannot start " + program.string());
  return Started{std::move(child).value()};
}

// The first line that `path` holds once it holds one.
std::string first_line(const std::filesystem::path& path) {
  std::string line;
  // The result of eventually is ignored, so on timeout an empty string comes back, and std::stoll
  // in the caller then throws.
  eventually([&] {
    const std::string text = read_file(path);
    const auto newline = text.find('\n');
    if (newline == std::string::npos) return false;
    line = text.substr(0, newline);
    return true;
  });
  return line;
}

TEST(ProcessTree, ChildrenAndGrandchildrenDescendAndNothingElseDoes) {
  TempDir dir;
  auto out = create_file(dir / "grandchild.pid");
  ASSERT_TRUE(out);
  // The shell stays as the parent of its background sleep, whose id it prints.
  Started shell = start("sh", {"-c", "sleep 60 & echo $!; wait"}, &out.value());
  Started stranger = start("sleep", {"60"});
  // Read only after the shell printed it, so the grandchild has started by then.
  const std::int64_t grandchild = std::stoll(first_line(dir / "grandchild.pid"));
  const std::int64_t self = ::getpid();
  const std::int64_t sh = shell.child.id();

  struct Case {
    std::int64_t root, pid;
    bool expected;
  };
  // A process counts as its own descendant; a parent never descends from its child; the sibling
  // sleep and pid 1 lie outside the shell's tree; and root 0 matches nothing.
  for (const Case& c : {Case{self, self, true}, Case{self, sh, true}, Case{self, grandchild, true},
                        Case{sh, grandchild, true}, Case{sh, sh, true}, Case{sh, self, false},
                        Case{grandchild, sh, false}, Case{sh, stranger.child.id(), false},
                        Case{sh, 1, false}, Case{0, sh, false}}) {
    auto result = is_same_or_descendant(c.root, c.pid);
    // The query must succeed in every case; only the answer differs.
    ASSERT_TRUE(result) << c.root << " / " << c.pid;
    EXPECT_EQ(result.value(), c.expected) << "root " << c.root << ", pid " << c.pid;
  }
  // The background job is the shell's fork until it has started sleep.
  EXPECT_TRUE(eventually([&] {
    auto name = process_name(grandchild);
    return name && name.value() == "sleep";
  }));
  EXPECT_EQ(process_name(sh).value(), "sh");
}

TEST(ProcessTree, AnEndedProcessIsNoLongerFound) {
  Started child = start("sleep", {"60"});
  const std::int64_t pid = child.child.id();
  ASSERT_TRUE(kill_process(child.child));
  ASSERT_TRUE(child.child.wait_for(10s));
  // For a reaped id the query fails, rather than answering false.
  EXPECT_FALSE(is_same_or_descendant(::getpid(), pid));
  EXPECT_FALSE(process_name(pid));
}

TEST(LoopbackPortListeners, NamesTheProcessThatHoldsTheListener) {
  qv::testing::LoopbackListener own;
  auto listeners = loopback_port_listeners(own.port());
  ASSERT_TRUE(listeners);
  ASSERT_EQ(listeners.value().size(), 1u);
  // The listener is the test's own, so its holder is this very process.
  EXPECT_EQ(listeners.value()[0].pid, std::optional<std::int64_t>(::getpid()));
  EXPECT_TRUE(listeners.value()[0].owners_reported);
  EXPECT_FALSE(listeners.value()[0].user.empty());

  own.close();
  // The port number is kept after close; nothing listens on it any more.
  auto none = loopback_port_listeners(own.port());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(ExitStatusText, CodesAndSignalsInWords) {
  // When a code is present, the text names it even when it is 0; without one, the signal is given
  // by number and name.
  EXPECT_EQ(exit_status_text(ExitStatus{1, 0}), "exit code 1");
  EXPECT_EQ(exit_status_text(ExitStatus{0, 0}), "exit code 0");
  EXPECT_EQ(exit_status_text(ExitStatus{std::nullopt, SIGKILL}), "signal 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(ExitStatus{std::nullopt, SIGSEGV}), "signal 11 (SIGSEGV)");
}

TEST(CreateDirAll, MakesEveryLevelAndNamesTheFaultOfTheOneThatFails) {
  TempDir dir;
  EXPECT_TRUE(create_dir_all(dir / "a" / "b" / "c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));
  // A level that already exists is not an error.
  EXPECT_TRUE(create_dir_all(dir / "a" / "b"));  // already there
  qv::testing::write_file(dir / "file", "x");
  auto under_file = create_dir_all(dir / "file" / "logs");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(io_error_text(under_file.error()), "Not a directory (os error 20)");
  // A file at the target itself also gives ENOTDIR, not an "already exists" error.
  auto is_file = create_dir_all(dir / "file");
  ASSERT_FALSE(is_file);
  EXPECT_EQ(io_error_text(is_file.error()), "Not a directory (os error 20)");
}

TEST(ReplaceFile, RenamesOverAnExistingFile) {
  TempDir dir;
  qv::testing::write_file(dir / "new", "new text");
  qv::testing::write_file(dir / "old", "old text");
  ASSERT_TRUE(replace_file(dir / "new", dir / "old"));
  EXPECT_EQ(read_file(dir / "old"), "new text");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  // A missing source is an error.
  EXPECT_FALSE(replace_file(dir / "missing", dir / "old"));
}

}  // namespace
}  // namespace qv::platform
