// Child processes, files, paths and the system programs of the port clean-up on Windows, with
// real processes and files (run under Wine by tools/test-windows.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tcp_listing.h"
#include "platform/win/children_job.h"
#include "platform/win/native_handle.h"
#include "platform/win/resolved_path.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
#include "probe_report.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  // The name joins the process id and a per-process counter. create_directory returns false when
  // the folder already exists, for example one left by an earlier process with the same id. The
  // loop then moves to the next counter value until it creates a new folder.
  TempDir() {
    static int counter = 0;
    const auto base = fs::temp_directory_path();
    for (;;) {
      path_ = base / (L"qv-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter));
      if (fs::create_directory(path_)) break;
    }
  }
  // The error_code form of remove_all keeps the destructor from throwing. If a file inside is
  // still open, that content is left behind and the test goes on.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Copying is deleted because two copies would both remove the same folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // Lets tests write dir / L"name" for a path inside the folder.
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Returns the file's bytes unchanged. A missing file gives an empty string, not an error, so
// comparisons against expected content still fail clearly.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first. The trunc flag replaces any earlier content completely.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The probe program is expected beside the running test executable.
fs::path probe_path() {
  return current_exe_path().value().parent_path() / L"qv_process_probe_win.exe";
}

// Lowers ASCII letters only; every other byte, including UTF-8 sequences, passes through. It is
// used to group environment names, whose case Windows ignores.
std::string lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Sets a variable of the test process for one test and puts the old state back.
class ScopedEnv {
 public:
  // Called with no buffer, GetEnvironmentVariableW returns the needed size including the null. The
  // second call returns the length without it, so the resize trims the null. A result of 0 leaves
  // old_ empty, and the destructor then removes the variable.
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n > 0) {
      std::wstring old(n, L'\0');
      old.resize(::GetEnvironmentVariableW(name, old.data(), n));
      old_ = std::move(old);
    }
    ::SetEnvironmentVariableW(name, value);
  }
  // A null value removes the variable, which restores the state of a variable that was unset
  // before.
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// Ends a child that a failing test leaves running.
struct ChildGuard {
  // Not owned, and may be null. The guard only acts on a child that is still running.
  ChildProcess* child;
  ~ChildGuard() {
    // A child that has already ended is left alone. A running one is killed and waited for, so it
    // does not outlive the test. Both results are ignored because the test has already failed.
    if (child != nullptr && !child->try_wait()) {
      (void)kill_process(*child);
      (void)child->wait_for(10s);
    }
  }
};

// Builds a request for the probe with only the program and arguments set; everything else keeps
// its default.
SpawnRequest probe_request(std::vector<fs::path> args) {
  SpawnRequest request;
  request.program = probe_path();
  request.args = std::move(args);
  return request;
}

// The probe writes what it received to the report file as key=value lines. Each key is then
// compared with what the request asked for.
TEST(SpawnProcess, PassesArgumentsFolderEnvironmentAndStreamsUnchanged) {
  TempDir dir;
  const auto report = dir / L"report.txt";
  fs::create_directories(dir / L"work dir");
  auto out = create_file(dir / L"out.log");
  auto err = create_file(dir / L"err.log");
  ASSERT_TRUE(out && err);
  // Windows has one variable whatever the case of its name: "port" is PORT.
  ScopedEnv port(L"port", L"8080");
  ScopedEnv inherited(L"QV_INHERITED", L"yes \u00e9");

  SpawnRequest request;
  request.program = probe_path();
  // Texts that the C runtime's splitting, or a shell, would change if passed carelessly.
  const std::vector<std::wstring> tricky = {
      L"two words",
      L"",
      L"\"quoted\"",
      L"back\\slash",
      L"trailing\\",
      L"trailing space\\",
      L"a\\\"b",
      L"\\\\server\\share\\",
      L"$HOME %PATH%",
      L"a;b|c&d^e",
      L"*",
      L"caf\u00e9 \U0001F600",
      L"tab\there",
      L"\\\"",
  };
  request.args = {L"report", report};
  for (const auto& t : tricky) request.args.emplace_back(t);
  request.working_dir = dir / L"work dir";
  request.added_env = {{"PORT", "3000"}, {"HOSTNAME", "127.0.0.1"}, {"NODE_ENV", "production"}};
  request.out = OutputTarget::to_file(out.value());
  request.err = OutputTarget::to_file(err.value());
  auto child = spawn_process(request);
  ASSERT_TRUE(child) << io_error_text(child.error());
  // Declared after child, so the guard runs before the child object is destroyed.
  ChildGuard guard{&child.value()};
  EXPECT_GT(child->id(), 0);
  const auto status = child->wait_for(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // The test's own handles are closed before the logs are read back.
  out->close();
  err->close();

  const auto r = parse_report(read_file(report));
  // The first expected argument is the probe's own path, as the child sees it in argv[0].
  std::vector<std::string> expected_args = {path_display_text(probe_path()), "report",
                                            path_display_text(report)};
  // Each tricky text must come back as its exact UTF-8 form, with no quotes, backslashes or
  // separators added or lost.
  for (const auto& t : tricky) expected_args.push_back(win::to_utf8(t));
  EXPECT_EQ(values(r, "arg"), expected_args);
  EXPECT_EQ(values(r, "cwd"), std::vector<std::string>{path_display_text(dir / L"work dir")});
  std::map<std::string, std::vector<std::string>> by_name;
  for (const auto& entry : values(r, "env")) {
    // The search starts at 1 so that a name beginning with '=' (Windows' hidden per-drive entries)
    // keeps it. For example, "=C:=C:\\x" splits at index 3 into the name "=C:".
    const std::size_t eq = entry.find('=', 1);
    by_name[lower(entry.substr(0, eq))].push_back(entry);
  }
  // One entry per lower-cased name shows that the added PORT replaced the inherited "port" instead
  // of appearing beside it.
  EXPECT_EQ(by_name["port"], std::vector<std::string>{"PORT=3000"});
  EXPECT_EQ(by_name["hostname"], std::vector<std::string>{"HOSTNAME=127.0.0.1"});
  EXPECT_EQ(by_name["node_env"], std::vector<std::string>{"NODE_ENV=production"});
  // The inherited wide é arrives as its two UTF-8 bytes.
  EXPECT_EQ(by_name["qv_inherited"], std::vector<std::string>{"QV_INHERITED=yes \xC3\xA9"});
  EXPECT_EQ(values(r, "stdin_read"), std::vector<std::string>{"0"});   // the null device
  EXPECT_EQ(values(r, "stdout_type"), std::vector<std::string>{"1"});  // files on disk
  EXPECT_EQ(values(r, "stderr_type"), std::vector<std::string>{"1"});
  EXPECT_EQ(read_file(dir / L"out.log"), "to-stdout\n");
  EXPECT_EQ(read_file(dir / L"err.log"), "to-stderr\n");
}

// Started by a windowed program (the launcher has no console), a console child such as node,
// netstat or taskkill would get a console window on the desktop; ours get none.
TEST(SpawnProcess, ConsoleChildrenOfAWindowedProgramGetNoConsoleWindow) {
  // The parent program starts the probe twice: once by a plain system call, which is the control,
  // and once through spawn_process. Each start writes its own report.
  TempDir dir;
  const auto parent = current_exe_path().value().parent_path() / L"qv_console_parent_win.exe";
  // Started detached, as the desktop starts the launcher: no console of this test's to share.
  std::wstring command = L"\"" + parent.wstring() + L"\" \"" + probe_path().wstring() + L"\" \"" +
                         (dir / L"platform.txt").wstring() + L"\" \"" +
                         (dir / L"control.txt").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(::CreateProcessW(parent.c_str(), command.data(), nullptr, nullptr, FALSE,
                               DETACHED_PROCESS, nullptr, nullptr, &startup, &started));
  win::UniqueHandle process(started.hProcess);
  win::UniqueHandle thread(started.hThread);
  ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  // Exit code 0 means both starts in the parent succeeded. Its other codes tell which step failed:
  // 2 for the argument count, 4 or 5 for the control start or its wait, and 3 for the platform
  // start.
  ASSERT_TRUE(::GetExitCodeProcess(process.get(), &code));
  ASSERT_EQ(code, 0u);

  // The platform result only means something if the control start did show a console window.
  const auto control = values(parse_report(read_file(dir / L"control.txt")), "console_window");
  if (control != std::vector<std::string>{"1"}) {
    GTEST_SKIP() << "no console window can be shown here (Wine without a display)";
  }
  EXPECT_EQ(values(parse_report(read_file(dir / L"platform.txt")), "console_window"),
            std::vector<std::string>{"0"});
}

// A default FileHandle is closed. With no target at all, and with a closed file as the target,
// both outputs must end up on the character device that stands for the null device.
TEST(SpawnProcess, WithoutOpenTargetsBothOutputsGoToTheNullDevice) {
  TempDir dir;
  FileHandle closed;
  for (const bool with_closed_file : {false, true}) {
    SCOPED_TRACE(with_closed_file);
    auto request = probe_request({L"report", dir / L"report.txt"});
    // The same closed handle is used as the target for both streams.
    if (with_closed_file) request.out = request.err = OutputTarget::to_file(closed);
    auto child = spawn_process(request);
    ASSERT_TRUE(child) << io_error_text(child.error());
    ChildGuard guard{&child.value()};
    const auto status = child->wait_for(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const auto r = parse_report(read_file(dir / L"report.txt"));
    EXPECT_EQ(values(r, "stdout_type"), std::vector<std::string>{"2"});  // a character device
    EXPECT_EQ(values(r, "stderr_type"), std::vector<std::string>{"2"});
  }
}

// The marker file's handle is made inheritable on purpose. Its numeric value is passed to the
// probe in hex, so the probe can report what that number refers to in its own handle table.
TEST(SpawnProcess, OnlyTheStandardStreamsAreInherited) {
  TempDir dir;
  write_file(dir / L"marker.txt", "x");
  // A handle that some library made inheritable.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  win::UniqueHandle leaky(::CreateFileW((dir / L"marker.txt").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(leaky.valid());
  wchar_t hex[32] = {};
  // The handle value is printed as bare lowercase hex; for example, handle 0x1a4 becomes "1a4".
  std::swprintf(hex, 32, L"%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(leaky.get())));
  auto child = spawn_process(probe_request({L"report", dir / L"report.txt", hex}));
  ASSERT_TRUE(child) << io_error_text(child.error());
  ChildGuard guard{&child.value()};
  ASSERT_TRUE(child->wait_for(20s));
  // The probe reports exactly one line for the handle. That line must not name the marker file.
  const auto handle = values(parse_report(read_file(dir / L"report.txt")), "handle");
  ASSERT_EQ(handle.size(), 1u);
  EXPECT_EQ(handle[0].find("marker.txt"), std::string::npos)
      << "the child inherited a handle that is not one of its standard streams";
}

TEST(SpawnProcess, BareNamesGetExeAndAreSearchedInTheOwnThenSystemFoldersThenPath) {
  TempDir dir;
  // Beside the test executable, not on PATH.
  ScopedEnv no_path(L"PATH", (dir / L"empty").c_str());
  auto own = resolve_program("qv_process_probe_win");
  ASSERT_TRUE(own) << io_error_text(own.error());
  // fs::equivalent is used because the resolved path may be spelled differently from probe_path().
  EXPECT_TRUE(fs::equivalent(own.value(), probe_path()));

  // GetSystemDirectoryW returns the length without the null, so the resize trims the buffer to the
  // folder name.
  std::wstring system(MAX_PATH, L'\0');
  system.resize(::GetSystemDirectoryW(system.data(), MAX_PATH));
  auto cmd = resolve_program("cmd");
  ASSERT_TRUE(cmd) << io_error_text(cmd.error());
  EXPECT_EQ(cmd.value(), fs::path(system + L"\\cmd.exe"));

  fs::create_directories(dir / L"quoted;dir");
  fs::copy_file(probe_path(), dir / L"quoted;dir" / L"qv-path-tool.exe");
  // A folder that carries the program's name sits on the first PATH entry. It must be passed over,
  // not returned.
  fs::create_directories(dir / L"plain" / L"qv-path-tool.exe");  // a folder is no program
  // The PATH value is "plain;;\"quoted;dir\"": an empty entry, then a quoted entry whose ';' must
  // not split it.
  const std::wstring search =
      (dir / L"plain").native() + L";;\"" + (dir / L"quoted;dir").native() + L"\"";
  ScopedEnv path(L"PATH", search.c_str());
  auto on_path = resolve_program("qv-path-tool");
  ASSERT_TRUE(on_path) << io_error_text(on_path.error());
  EXPECT_EQ(on_path.value(), dir / L"quoted;dir" / L"qv-path-tool.exe");
  // A name that already ends in .exe is not given a second extension.
  auto with_extension = resolve_program("qv-path-tool.exe");
  ASSERT_TRUE(with_extension);
  EXPECT_EQ(with_extension.value(), on_path.value());

  // The current folder is never searched.
  fs::copy_file(probe_path(), dir / L"qv-cwd-tool.exe");
  // The current folder is put back before the assertion, so a failure does not leave the process
  // in the temporary folder.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  auto from_cwd = resolve_program("qv-cwd-tool");
  fs::current_path(previous);
  ASSERT_FALSE(from_cwd);
  EXPECT_EQ(io_error_text(from_cwd.error()), "program not found");

  // An empty name is also reported as not found.
  for (const char* missing : {"qv-no-such-program", ""}) {
    SCOPED_TRACE(missing);
    auto r = resolve_program(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(io_error_text(r.error()), "program not found");
  }
  // spawn_process resolves a bare name the same way and returns the same error text.
  SpawnRequest request;
  request.program = "qv-no-such-program";
  auto child = spawn_process(request);
  ASSERT_FALSE(child);
  EXPECT_EQ(io_error_text(child.error()), "program not found");

  // A path with a folder part is the system's to find, unchanged.
  EXPECT_EQ(resolve_program(dir / L"x").value(), dir / L"x");
  EXPECT_EQ(resolve_program(L"bin\\node.exe").value(), fs::path(L"bin\\node.exe"));
}

// A failed start keeps the system's error code. The text is the system message followed by " (os
// error N)".
TEST(SpawnProcess, StartErrorsCarryTheSystemsErrorNumber) {
  TempDir dir;
  SpawnRequest request;
  request.program = dir / L"missing.exe";
  auto child = spawn_process(request);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().os_code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(io_error_text(child.error()), os_error_message(ERROR_FILE_NOT_FOUND) + " (os error 2)");

  request = probe_request({L"exit", L"0"});
  // A missing working folder makes the start fail with some nonzero code; the exact code is not
  // pinned down.
  request.working_dir = dir / L"no-such-folder";
  child = spawn_process(request);
  ASSERT_FALSE(child);
  EXPECT_NE(child.error().os_code, 0);

  request = probe_request({L"exit", L"0"});
  // A name that contains '=' is refused by the start itself.
  request.added_env = {{"BAD=NAME", "x"}};
  child = spawn_process(request);
  ASSERT_FALSE(child);
  EXPECT_EQ(io_error_text(child.error()), "invalid environment variable name");
}

TEST(KillProcess, EndsTheChildWithExitCodeOneWithoutWaiting) {
  auto child = spawn_process(probe_request({L"sleep"}));
  ASSERT_TRUE(child) << io_error_text(child.error());
  ChildGuard guard{&child.value()};
  // An empty try_wait means the child is still running.
  EXPECT_FALSE(child->try_wait());
  ASSERT_TRUE(kill_process(child.value()));
  const auto status = child->wait_for(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 1);
  // Once the child is waited for, try_wait keeps returning the same status.
  EXPECT_EQ(child->try_wait(), status);
  // Killing a child that has already ended is an error, not a second success.
  auto again = kill_process(child.value());
  ASSERT_FALSE(again);
  EXPECT_EQ(io_error_text(again.error()), "the process has already ended");
}

// A console child without a window has no polite way to be asked: its end is forced at once,
// and the stop waits for it.
TEST(StopProcess, ForcesTheEndAtOnceAndGivesTheStatusOfAnEndedChild) {
  auto child = spawn_process(probe_request({L"sleep"}));
  ASSERT_TRUE(child) << io_error_text(child.error());
  ChildGuard guard{&child.value()};
  const auto stopped = stop_process(child.value(), 20s);
  ASSERT_TRUE(stopped) << io_error_text(stopped.error());
  // A forced end reports exit code 1.
  EXPECT_EQ(stopped->code, 1);
  EXPECT_EQ(child->try_wait(), std::optional<ExitStatus>(*stopped));

  auto ended = spawn_process(probe_request({L"exit", L"7"}));
  ASSERT_TRUE(ended);
  ASSERT_TRUE(ended->wait_for(20s));
  // Stopping a child that has already ended gives its real code, 7, not the forced 1.
  const auto again = stop_process(ended.value(), 20s);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, 7);
}

// A started child runs in a job of its own, which the system ends with the launcher; the
// shared job of the launcher's short-lived helpers is not that child's.
TEST(SpawnProcess, ChildrenRunInAJobOfTheirOwn) {
  auto child = spawn_process(probe_request({L"sleep"}));
  ASSERT_TRUE(child) << io_error_text(child.error());
  ChildGuard guard{&child.value()};
  win::UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(child->id())));
  ASSERT_TRUE(process.valid());
  // A null job asks whether the process is in any job at all.
  BOOL in_some_job = FALSE;
  ASSERT_TRUE(::IsProcessInJob(process.get(), nullptr, &in_some_job)) << ::GetLastError();
  EXPECT_TRUE(in_some_job);
  auto shared = win::children_job();
  ASSERT_TRUE(shared);
  // The flag starts at TRUE, so a call that does not set it fails the check.
  BOOL in_shared = TRUE;
  ASSERT_TRUE(::IsProcessInJob(process.get(), shared.value(), &in_shared)) << ::GetLastError();
  EXPECT_FALSE(in_shared);
  // Wine reports no limits back; that the job ends the server with a terminated launcher is
  // checked end to end (win32.e2e.terminated_launcher_takes_its_server).
}

// What the child started ends with the child's stop and forced end: the whole job is ended.
TEST(StopProcess, EndsWhatTheChildStartedToo) {
  using Ender = Result<void, IoError> (*)(ChildProcess&);
  // Both ways to end a child have the same signature. The stop is wrapped so that its status is
  // dropped, because only the grandchild's fate is checked. Captureless lambdas convert to the
  // function pointer.
  const std::pair<const char*, Ender> enders[] = {
      {"stop",
       [](ChildProcess& c) -> Result<void, IoError> {
         auto stopped = stop_process(c, 20s);
         if (!stopped) return Unexpected{stopped.error()};
         return {};
       }},
      {"forced end", [](ChildProcess& c) { return kill_process(c); }},
  };
  for (const auto& [name, end] : enders) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path id_file = dir.path() / L"grandchild.id";
    // In "family" mode, the probe starts a grandchild and writes the grandchild's id to the file.
    auto child = spawn_process(probe_request({L"family", id_file}));
    ASSERT_TRUE(child) << io_error_text(child.error());
    ChildGuard guard{&child.value()};
    // The test polls for the id file for up to 2000 × 10 ms = 20 s.
    for (int tries = 0; tries < 2000 && !fs::exists(id_file); ++tries) ::Sleep(10);
    ASSERT_TRUE(fs::exists(id_file));
    const auto id = static_cast<DWORD>(std::stoul(read_file(id_file)));
    // The grandchild is opened with the rights to wait for it and to end it.
    win::UniqueHandle grandchild(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    ASSERT_TRUE(grandchild.valid());
    // A zero-timeout wait confirms that the grandchild is still alive before its parent is ended.
    ASSERT_EQ(::WaitForSingleObject(grandchild.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(end(child.value()));
    const bool ended = ::WaitForSingleObject(grandchild.get(), 20000) == WAIT_OBJECT_0;
    // A grandchild that outlived its parent is ended here, so it does not linger into the next
    // round.
    if (!ended) ::TerminateProcess(grandchild.get(), 9);
    EXPECT_TRUE(ended) << "the grandchild outlived the child's end";
    EXPECT_TRUE(child->wait_for(20s));
  }
}

TEST(ChildProcess, ReportsItsExitCodeAndAReleasedChildRunsOn) {
  auto ended = spawn_process(probe_request({L"exit", L"7"}));
  ASSERT_TRUE(ended);
  const auto status = ended->wait_for(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 7);

  DWORD id = 0;
  {
    auto released = spawn_process(probe_request({L"sleep"}));
    ASSERT_TRUE(released);
    // Only the id is kept. The child object goes out of scope at the end of the block without
    // being waited for or killed.
    id = static_cast<DWORD>(released->id());
  }
  // The released child is opened by its id, and the test ends it itself because nothing else will.
  win::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
  ASSERT_TRUE(process.valid()) << "a released child must keep running";
  EXPECT_EQ(::WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(::TerminateProcess(process.get(), 9));
  EXPECT_EQ(::WaitForSingleObject(process.get(), 20000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(RunAndCapture, CapturesBothStreamsWithoutBlockingAndTheExitStatus) {
  // More than a pipe's buffer on both streams at once.
  auto big = run_and_capture(probe_path(), {L"streams", L"300000"});
  ASSERT_TRUE(big) << io_error_text(big.error());
  EXPECT_EQ(big->status.code, 0);
  EXPECT_EQ(big->out, std::string(300000, 'o'));
  EXPECT_EQ(big->err, std::string(300000, 'e'));

  auto failing = run_and_capture(probe_path(), {L"exit", L"3"});
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status.code, 3);
  EXPECT_TRUE(failing->out.empty());

  // A system program found by the search, with the system's own argument splitting.
  auto echo = run_and_capture("cmd", {L"/c", L"echo qv-captured"});
  ASSERT_TRUE(echo) << io_error_text(echo.error());
  // cmd's echo ends its line with CRLF.
  EXPECT_EQ(echo->out, "qv-captured\r\n");

  auto missing = run_and_capture("qv-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(io_error_text(missing.error()), "program not found");
}

TEST(LogFiles, CreatesTruncatesSharesAndIsNotInherited) {
  TempDir dir;
  write_file(dir / L"old.log", "earlier content");
  {
    auto f = create_file(dir / L"old.log");
    ASSERT_TRUE(f) << io_error_text(f.error());
    DWORD flags = 0;
    // The file handle must not be inheritable, so children do not keep the log open.
    ASSERT_TRUE(::GetHandleInformation(win::to_handle(f->native()), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    EXPECT_EQ(read_file(dir / L"old.log"), "");  // others may read it meanwhile
    EXPECT_TRUE(fs::remove(dir / L"old.log"));   // and delete it
  }
  // After the handle closed at the end of the block, the deleted file is gone.
  EXPECT_FALSE(fs::exists(dir / L"old.log"));

  write_file(dir / L"file", "x");
  // A regular file used as a folder gives ERROR_PATH_NOT_FOUND.
  auto below_file = create_file(dir / L"file" / L"x.log");
  ASSERT_FALSE(below_file);
  EXPECT_EQ(below_file.error().os_code, ERROR_PATH_NOT_FOUND);

  // Held open by another program without sharing.
  win::UniqueHandle locked(::CreateFileW((dir / L"locked.log").c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(locked.valid());
  auto refused = create_file(dir / L"locked.log");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().os_code, ERROR_SHARING_VIOLATION);
}

TEST(WindowsPaths, JoinStripDisplayAndExistence) {
  EXPECT_EQ(join_name(L"C:\\app", "server"), fs::path(L"C:\\app\\server"));
  // A trailing '/' already separates the parts, so no backslash is added.
  EXPECT_EQ(join_name(L"C:\\app/", "server"), fs::path(L"C:\\app/server"));
  // A bare drive gets no separator, so the result stays relative to that drive's current folder.
  EXPECT_EQ(join_name(L"C:", "resources"), fs::path(L"C:resources"));
  EXPECT_EQ(join_name(L"", "server"), fs::path(L"server"));
  // Verbatim paths take only backslashes, and joining keeps the prefix.
  EXPECT_EQ(join_name(L"\\\\?\\C:\\app", "server.js"), fs::path(L"\\\\?\\C:\\app\\server.js"));
  EXPECT_EQ(strip_verbatim_prefix(L"\\\\?\\C:\\app\\server"), fs::path(L"C:\\app\\server"));
  EXPECT_EQ(strip_verbatim_prefix(L"\\\\?\\UNC\\host\\share\\x"), fs::path(L"\\\\host\\share\\x"));
  EXPECT_EQ(strip_verbatim_prefix(L"node"), fs::path(L"node"));
  // A lone high surrogate is not valid UTF-16. The display text replaces it with U+FFFD, the bytes
  // EF BF BD.
  const std::wstring lone = L"C:\\a" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"b";
  EXPECT_EQ(path_display_text(lone),
            "C:\\a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(strip_verbatim_prefix(lone).native(), lone);  // no prefix: unit for unit
  EXPECT_EQ(node_runtime_file_name(), "node.exe");

  TempDir dir;
  write_file(dir / L"file", "x");
  EXPECT_TRUE(path_exists(dir / L"file"));
  EXPECT_TRUE(path_exists(dir.path()));  // a folder counts
  EXPECT_FALSE(path_exists(dir / L"missing"));
  EXPECT_FALSE(path_exists(dir / L"file" / L"below"));
  // An empty path never counts as existing.
  EXPECT_FALSE(path_exists(L""));
  // The verbatim form of an existing path exists as well.
  auto verbatim = win::resolved_path(dir / L"file");
  ASSERT_TRUE(verbatim) << io_error_text(verbatim.error());
  EXPECT_TRUE(path_exists(verbatim.value()));
}

TEST(WindowsPaths, ExecutablePathAsReportedAndInItsResolvedVerbatimForm) {
  auto exe = current_exe_path();
  ASSERT_TRUE(exe) << io_error_text(exe.error());
  wchar_t reported[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, reported, MAX_PATH);
  EXPECT_EQ(exe->native(), std::wstring(reported));
  EXPECT_EQ(exe->filename(), fs::path(L"qv_platform_win_tests.exe"));
  // rfind with position 0 checks for a prefix: the reported path must not start with \\?\.
  EXPECT_EQ(path_display_text(exe.value()).rfind("\\\\?\\", 0), std::string::npos);

  auto resolved = win::resolved_exe_path();
  ASSERT_TRUE(resolved) << io_error_text(resolved.error());
  // The resolved form must start with \\?\.
  EXPECT_EQ(path_display_text(resolved.value()).rfind("\\\\?\\", 0), 0u)
      << path_display_text(resolved.value());
  const fs::path plain = strip_verbatim_prefix(resolved.value());
  EXPECT_TRUE(fs::equivalent(plain, exe.value())) << path_display_text(plain);
  // The resource folder is the resolved path's folder, in verbatim form; names join onto it.
  const fs::path script = join_name(join_name(resolved->parent_path(), "server"), "server.js");
  EXPECT_EQ(path_display_text(strip_verbatim_prefix(script)),
            path_display_text(plain.parent_path()) + "\\server\\server.js");

  // A drive that does not exist cannot be resolved.
  auto missing = win::resolved_path(L"Q:\\qv-no-such-drive\\x");
  EXPECT_FALSE(missing);
}

TEST(TcpListing, RunsNetstatAndGivesItsListing) {
  auto listing = tcp_listing();
  ASSERT_TRUE(listing) << io_error_text(listing.error());
  // "Proto" is taken as a sign of netstat's table header.
  EXPECT_NE(listing->find("Proto"), std::string::npos) << *listing;
}

TEST(ForceEndProcess, TaskkillEndsTheProcessOfThatId) {
  auto child = spawn_process(probe_request({L"sleep"}));
  ASSERT_TRUE(child);
  ChildGuard guard{&child.value()};
  // The id is passed as text, unchanged, to taskkill.
  auto ended = force_end_process(std::to_string(child->id()));
  ASSERT_TRUE(ended) << io_error_text(ended.error());
  // Its exit code is taskkill's choice (1 on Windows, 0 under Wine).
  EXPECT_TRUE(child->wait_for(20s));

  // Handed over unchanged; taskkill refuses what is no process id. (An id whose process has
  // just ended is no sure refusal: the system may list it a moment longer, or give it anew.)
  const std::vector<std::string> refused_ids = {"not-a-number", ""};
  for (const std::string& bad : refused_ids) {
    SCOPED_TRACE(bad);
    auto refused = force_end_process(bad);
    ASSERT_FALSE(refused);
    // Each refused id gives an error whose text starts with taskkill's exit-code message.
    EXPECT_EQ(io_error_text(refused.error()).rfind("taskkill failed with exit code ", 0), 0u);
  }
}

}  // namespace
}  // namespace qv::platform
