// Child processes, reaping, threads, TCP connections and POSIX paths, with real processes,
// sockets and files.
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/tcp.h"
#include "platform/thread.h"
#include "probe_report.h"
#include "support/eventually.h"
#include "support/loopback_listener.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using qv::testing::eventually;
using qv::testing::LoopbackListener;
using qv::testing::read_file;
using qv::testing::ScopedEnv;
using qv::testing::TempDir;

std::filesystem::path probe_path() {
  auto exe = current_exe_path();
  return exe.value().parent_path() / "qv_process_probe";
}

// Kills and waits for a child when a test ends early.
struct ChildGuard {
  ChildProcess* child;
  ~ChildGuard() {
    if (child != nullptr && !child->try_wait()) {
      (void)kill_process(*child);
      (void)child->wait_for(10s);
    }
  }
};

bool process_gone(std::int64_t pid) {
  // No entry at all: ended and reaped (a zombie keeps its /proc entry).
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// The probe's report lists argv[0] first, so the expected arguments start with the probe path and
// then keep every requested argument in order, the empty one included.
TEST(SpawnProcess, PassesArgumentsFolderEnvironmentAndStreamsDirectly) {
  TempDir dir;
  const auto report = dir / "report.txt";
  std::filesystem::create_directories(dir / "work");
  auto out = create_file(dir / "out.log");
  auto err = create_file(dir / "err.log");
  ASSERT_TRUE(out && err);
  // PORT is set here and then overridden by added_env. The lowercase port is a separate name on
  // POSIX and must survive. QV_INHERITED shows that the parent's environment is passed on together
  // with the additions.
  ScopedEnv port("PORT", "8080");
  ScopedEnv lower("port", "lower-stays");
  ScopedEnv inherited("QV_INHERITED", "yes");

  SpawnRequest request;
  request.program = probe_path();
  // Texts a shell would expand or split reach the child unchanged.
  request.args = {"report", report, "two words", "$HOME", "a;b|c", "'q'\"", "", "*"};
  request.working_dir = dir / "work";
  // added_env adds entries to the inherited environment or overrides them, rather than replacing
  // it, as the QV_INHERITED check below shows.
  request.added_env = {{"PORT", "3000"}, {"HOSTNAME", "127.0.0.1"}, {"NODE_ENV", "production"}};
  // Both streams go to files that the test opened itself; the probe writes to-stdout and to-stderr
  // after its report, and the last two checks read them back.
  request.out = OutputTarget::to_file(out.value());
  request.err = OutputTarget::to_file(err.value());
  auto child = spawn_process(request);
  ASSERT_TRUE(child) << io_error_text(child.error());
  // The guard comes after the ASSERT so that value() is only taken for a started child; any later
  // failing ASSERT still leaves the child killed and reaped.
  ChildGuard guard{&child.value()};
  const auto status = child->wait_for(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);

  const auto r = parse_report(read_file(report));
  EXPECT_EQ(values(r, "arg"),
            (std::vector<std::string>{probe_path().string(), "report", report.string(), "two words",
                                      "$HOME", "a;b|c", "'q'\"", "", "*"}));
  EXPECT_EQ(values(r, "cwd"), std::vector<std::string>{(dir / "work").string()});
  const auto env = values(r, "env");
  const std::set<std::string> env_set(env.begin(), env.end());
  EXPECT_EQ(env_set.count("PORT=3000"), 1u);
  EXPECT_EQ(env_set.count("PORT=8080"), 0u);
  EXPECT_EQ(env_set.count("port=lower-stays"), 1u);  // names are case-sensitive here
  EXPECT_EQ(env_set.count("HOSTNAME=127.0.0.1"), 1u);
  EXPECT_EQ(env_set.count("NODE_ENV=production"), 1u);
  EXPECT_EQ(env_set.count("QV_INHERITED=yes"), 1u);
  EXPECT_EQ(values(r, "stdin_read"), std::vector<std::string>{"0"});  // the null device
  // The probe skips its own report file and its /proc/self/fd listing, so any entry beyond 0, 1
  // and 2 is a descriptor leaked from this test process.
  EXPECT_EQ(values(r, "fd"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(read_file(dir / "out.log"), "to-stdout\n");
  EXPECT_EQ(read_file(dir / "err.log"), "to-stderr\n");
}

TEST(SpawnProcess, OnlyTheStandardStreamsReachTheChildEvenFromInheritableDescriptors) {
  TempDir dir;
  // A descriptor that some library opened without close-on-exec.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  SpawnRequest request;
  request.program = probe_path();
  request.args = {"report", dir / "report.txt"};
  // leaky is closed only after spawn_process returns, so it was open and inheritable while the
  // child started; an fd=3 line would show it got through.
  auto child = spawn_process(request);
  ::close(leaky);
  ASSERT_TRUE(child);
  ChildGuard guard{&child.value()};
  ASSERT_TRUE(child->wait_for(10s));
  const auto r = parse_report(read_file(dir / "report.txt"));
  EXPECT_EQ(values(r, "fd"), (std::vector<std::string>{"0", "1", "2"}));
  // end=1 shows the report was written to the end, so a short fd list is not just a cut-off file.
  EXPECT_EQ(values(r, "end"), std::vector<std::string>{"1"});
}

TEST(SpawnProcess, BareNamesAreSearchedInTheOwnFolderThenOnPath) {
  // The probe lies beside the test executable, not on PATH.
  ScopedEnv path("PATH", "/nonexistent-qv");
  // The probe is found although PATH leads nowhere, so the search looks in the test executable's
  // folder before PATH.
  auto own = resolve_program("qv_process_probe");
  ASSERT_TRUE(own) << io_error_text(own.error());
  EXPECT_EQ(own.value(), probe_path());

  TempDir dir;
  qv::testing::write_file(dir / "bin" / "qv-tool", "#!/bin/sh\n");
  std::filesystem::permissions(dir / "bin" / "qv-tool", std::filesystem::perms::owner_all);
  qv::testing::write_file(dir / "plain" / "qv-tool", "not executable");
  // plain comes first and holds a non-executable file of the same name, and the empty entry
  // between the colons sits before bin; resolution must pass over both and land in bin.
  const std::string search = (dir / "plain").string() + "::" + (dir / "bin").string();
  ScopedEnv path2("PATH", search.c_str());
  auto on_path = resolve_program("qv-tool");
  ASSERT_TRUE(on_path);
  EXPECT_EQ(on_path.value(), dir / "bin" / "qv-tool");

  // An empty name is rejected with the same text as an unknown one.
  for (const char* missing : {"qv-no-such-program", ""}) {
    SCOPED_TRACE(missing);
    auto r = resolve_program(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(io_error_text(r.error()), "program not found");
  }
  // spawn_process resolves bare names the same way and fails with the same text.
  SpawnRequest request;
  request.program = "qv-no-such-program";
  auto child = spawn_process(request);
  ASSERT_FALSE(child);
  EXPECT_EQ(io_error_text(child.error()), "program not found");
}

TEST(SpawnProcess, StartErrorsCarryTheSystemsText) {
  TempDir dir;
  SpawnRequest request;
  request.program = dir / "missing";
  auto child = spawn_process(request);
  ASSERT_FALSE(child);
  // A full path that does not exist yields the system's own text and error number, not the search
  // error "program not found".
  EXPECT_EQ(io_error_text(child.error()), "No such file or directory (os error 2)");

  request.program = probe_path();
  // A missing working folder makes the start itself fail with the system error, rather than giving
  // a child that then exits.
  request.working_dir = dir / "no-such-folder";
  child = spawn_process(request);
  ASSERT_FALSE(child);
  EXPECT_EQ(io_error_text(child.error()), "No such file or directory (os error 2)");
}

TEST(KillProcess, EndsTheChildAtOnceAndNeverSignalsAReapedId) {
  SpawnRequest request;
  request.program = probe_path();
  request.args = {"sleep"};
  auto child = spawn_process(request);
  ASSERT_TRUE(child);
  ChildGuard guard{&child.value()};
  // try_wait gives false while the sleeping probe still runs.
  EXPECT_FALSE(child->try_wait());
  ASSERT_TRUE(kill_process(child.value()));
  const auto status = child->wait_for(10s);
  ASSERT_TRUE(status);
  // The probe leaves SIGTERM at its default, so SIGKILL here shows kill_process sent SIGKILL
  // itself.
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(process_gone(child->id()));  // reaped, no zombie left
  // Once the child is reaped, a second kill must fail rather than signal the id, which the system
  // may already have given to another process.
  EXPECT_FALSE(kill_process(child.value()));
}

TEST(ChildReaping, ChildrenThatEndAreReapedAndReleasedOnesRunOn) {
  SpawnRequest request;
  request.program = probe_path();
  request.args = {"exit", "7"};
  auto ended = spawn_process(request);
  ASSERT_TRUE(ended);
  const auto status = ended->wait_for(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 7);
  // wait_for reaps as well: the /proc entry is gone as soon as it returns.
  EXPECT_TRUE(process_gone(ended->id()));

  request.args = {"sleep"};
  std::int64_t pid = 0;
  {
    auto released = spawn_process(request);
    ASSERT_TRUE(released);
    pid = released->id();
  }
  // Signal 0 only checks that the id still exists.
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "a released child must keep running";
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  // Nothing in the test waits for this child, so its entry disappears only if the platform layer
  // reaps released children itself; eventually allows time for that.
  EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << "released child left a zombie";
}

TEST(ChildReaping, NeverReapsAProcessTheLauncherDidNotStart) {
  // A child started behind the platform layer's back, alongside one of its own children.
  pid_t foreign = 0;
  char* argv[] = {const_cast<char*>("true"), nullptr};
  // foreign is a child of this process that spawn_process never saw.
  ASSERT_EQ(posix_spawnp(&foreign, "true", nullptr, nullptr, argv, environ), 0);
  SpawnRequest request;
  request.program = probe_path();
  request.args = {"exit", "0"};
  auto own = spawn_process(request);
  ASSERT_TRUE(own);
  ASSERT_TRUE(own->wait_for(10s));
  int raw = 0;
  // A reaper that collected any child of this process would have taken the foreign child's status,
  // and this waitpid would then return -1 instead of its id.
  EXPECT_EQ(::waitpid(foreign, &raw, 0), foreign) << "someone else reaped the foreign child";
  EXPECT_TRUE(WIFEXITED(raw));
}

TEST(RunAndCapture, CapturesBothStreamsWithoutBlockingAndTheExitStatus) {
  // More than a pipe's buffer on both streams at once.
  auto big = run_and_capture(probe_path(), {"streams", "300000"});
  ASSERT_TRUE(big) << io_error_text(big.error());
  EXPECT_EQ(big->status.code, 0);
  // Reading one stream to its end before the other would block forever, with the probe stuck
  // writing to the full pipe, so both must be drained together.
  EXPECT_EQ(big->out, std::string(300000, 'o'));
  EXPECT_EQ(big->err, std::string(300000, 'e'));

  auto failing = run_and_capture(probe_path(), {"exit", "3"});
  // A nonzero exit is a result, not an error: the capture succeeds and carries code 3.
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status.code, 3);
  EXPECT_TRUE(failing->out.empty());

  auto missing = run_and_capture("qv-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(io_error_text(missing.error()), "program not found");
}

TEST(CreateFile, CreatesTruncatesAndReportsErrors) {
  TempDir dir;
  qv::testing::write_file(dir / "old.log", "earlier content");
  {
    auto f = create_file(dir / "old.log");
    ASSERT_TRUE(f);
    // A descriptor of 3 or more shows a real open file beyond the standard streams.
    EXPECT_GE(f->native(), 3);
  }
  // Leaving the scope closed the file, and create_file had emptied the earlier content.
  EXPECT_EQ(read_file(dir / "old.log"), "");
  // old.log is a file, so using it as a folder fails with ENOTDIR, given as the system text with
  // its number.
  auto in_file = create_file(dir / "old.log" / "x.log");
  ASSERT_FALSE(in_file);
  EXPECT_EQ(io_error_text(in_file.error()), "Not a directory (os error 20)");
}

TEST(TcpConnect, OneAttemptToANumericAddress) {
  LoopbackListener listener;
  const std::string address = "127.0.0.1:" + std::to_string(listener.port());
  auto open = tcp_connect(address);
  ASSERT_TRUE(open) << io_error_text(open.error());
  EXPECT_TRUE(open->is_open());
  open->close();
  // With the listener closed, the same address refuses, and the system's error is returned.
  listener.close();
  auto refused = tcp_connect(address);
  ASSERT_FALSE(refused);
  EXPECT_EQ(io_error_text(refused.error()), "Connection refused (os error 111)");
  // A host name is rejected like the malformed forms: only a numeric address with a port is taken,
  // and 70000 and -1 lie outside the port range.
  for (const char* bad : {"localhost:80", "127.0.0.1", "127.0.0.1:70000", "127.0.0.1:-1", ""}) {
    SCOPED_TRACE(bad);
    auto r = tcp_connect(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(io_error_text(r.error()), "invalid socket address");
  }
}

TEST(Threads, NamedThreadGetsItsNameAndStackAndGivesItsValue) {
  // 8 MiB is asked for; the lambda's pair travels back to the caller through join.
  auto started = spawn_named_thread("qv-context-builder", 8 * 1024 * 1024, [] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t stack = 0;
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return std::make_pair(std::string(name), stack);
  });
  ASSERT_TRUE(started) << started.error().message;
  const auto value = started->join();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->first, "qv-context-buil");  // the system keeps 15 bytes
  // GE, because the system may round the stack size up.
  EXPECT_GE(value->second, 8u * 1024 * 1024);
}

TEST(PosixPaths, NativeRulesWithoutVerbatimForm) {
  EXPECT_EQ(join_name("/opt/app", "server"), std::filesystem::path("/opt/app/server"));
  EXPECT_EQ(join_name("/opt/app/", "server"), std::filesystem::path("/opt/app/server"));
  // An empty folder gives just the name, with no leading slash.
  EXPECT_EQ(join_name("", "server"), std::filesystem::path("server"));
  // On POSIX the verbatim prefix is ordinary text and stays as it is.
  EXPECT_EQ(strip_verbatim_prefix("\\\\?\\C:\\x"), std::filesystem::path("\\\\?\\C:\\x"));
  // Valid UTF-8 passes through unchanged, while the invalid byte 0xFF becomes the replacement
  // character U+FFFD.
  EXPECT_EQ(path_display_text("/tmp/caf\xC3\xA9/\xFF"), "/tmp/caf\xC3\xA9/\xEF\xBF\xBD");
  EXPECT_EQ(node_runtime_file_name(), "node");

  TempDir dir;
  qv::testing::write_file(dir / "file", "x");
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  EXPECT_TRUE(path_exists(dir / "file"));
  EXPECT_TRUE(path_exists(dir.path()));
  EXPECT_TRUE(path_exists(dir / "link"));
  // path_exists follows links: a link to a file exists, a dangling one counts as missing.
  EXPECT_FALSE(path_exists(dir / "dangling"));
  EXPECT_FALSE(path_exists(dir / "missing"));
  // A path below a regular file counts as missing, not as an error.
  EXPECT_FALSE(path_exists(dir / "file" / "below"));

  auto exe = current_exe_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe.value(), std::filesystem::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace qv::platform
