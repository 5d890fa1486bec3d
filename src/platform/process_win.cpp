#include <array>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/win/children_job.h"
#include "platform/win/command_line.h"
#include "platform/win/environment_block.h"
#include "platform/win/native_handle.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
#include "platform/windows_path_rules.h"

namespace qv::platform {

// The process and main-thread handles keep the process id reserved while they are open, so a
// kill through them can never reach a process that took the id over. Nothing needs reaping.
// A child of spawn_process runs in a job of its own with everything it starts; the job is
// lent (kept open for the launcher's life, see new_family_job).
struct ChildProcess::State {
  win::UniqueHandle process;
  win::UniqueHandle thread;
  DWORD id = 0;
  HANDLE family_job = nullptr;
};

namespace {

constexpr std::size_t kCaptureReaderStackSize = 64 * 1024;

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A text that a call writes into a buffer of the caller's, given as (buffer, size in units); the
// call gives the length written, or the size needed when the buffer is too small, or 0.
template <class Get>
std::wstring fetch_text(Get get) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const auto length = static_cast<std::size_t>(get(buffer.data(), buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

std::wstring system_folder() {
  return fetch_text(
      [](wchar_t* b, std::size_t n) { return ::GetSystemDirectoryW(b, static_cast<UINT>(n)); });
}

std::wstring windows_folder() {
  return fetch_text(
      [](wchar_t* b, std::size_t n) { return ::GetWindowsDirectoryW(b, static_cast<UINT>(n)); });
}

// The folders on PATH. A quoted stretch of an entry may hold ';'; the quotes themselves go.
std::vector<std::wstring> path_folders() {
  const std::wstring search = fetch_text([](wchar_t* b, std::size_t n) {
    return ::GetEnvironmentVariableW(L"PATH", b, static_cast<DWORD>(n));
  });
  std::vector<std::wstring> folders;
  std::wstring current;
  bool quoted = false;
  for (const wchar_t c : search) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      folders.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  folders.push_back(std::move(current));
  return folders;
}

Result<win::UniqueHandle, IoError> inheritable_copy(HANDLE source) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return Unexpected{IoError::last_os_error()};
  }
  return win::UniqueHandle(copy);
}

Result<win::UniqueHandle, IoError> inheritable_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  win::UniqueHandle handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherit, OPEN_EXISTING, 0, nullptr));
  if (!handle.valid()) return Unexpected{IoError::last_os_error()};
  return handle;
}

// The child's own handle for an output stream: a copy of the lent one, or the null device.
Result<win::UniqueHandle, IoError> child_output(HANDLE lent) {
  if (lent == nullptr) return inheritable_null_device(GENERIC_WRITE);
  return inheritable_copy(lent);
}

// The one attribute of a start: the list of handles the child inherits. Other inheritable
// handles of the launcher (made by other threads or libraries) stay out of the child.
class HandleListAttribute {
 public:
  HandleListAttribute() = default;
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;
  ~HandleListAttribute() {
    if (initialised_) ::DeleteProcThreadAttributeList(list());
  }

  // `handles` must outlive the start: the list points into it.
  Result<void, IoError> set(std::array<HANDLE, 3>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.assign(size, 0);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return Unexpected{IoError::last_os_error()};
    }
    initialised_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return Unexpected{IoError::last_os_error()};
    }
    return {};
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

enum class JobOfChild { Shared, OwnFamily };

// Starts the program with standard input from the null device and the given output handles
// (nullptr: the null device). Only these three handles are inherited.
Result<std::shared_ptr<ChildProcess::State>, IoError> start_child(
    const std::filesystem::path& program, const std::vector<std::filesystem::path>& args,
    const std::filesystem::path& working_dir, const std::vector<EnvVar>& added_env, HANDLE out,
    HANDLE err, JobOfChild job_of_child) {
  auto executable = resolve_program(program);
  if (!executable) return Unexpected{executable.error()};

  std::vector<std::wstring> wide_args;
  wide_args.reserve(args.size());
  for (const auto& arg : args) wide_args.push_back(arg.native());
  auto command = win::command_line(program.native(), wide_args);
  if (!command) return Unexpected{command.error()};

  // Without added variables the child inherits the block as it is.
  std::wstring environment;
  if (!added_env.empty()) {
    auto block = win::environment_block(win::current_environment(), added_env);
    if (!block) return Unexpected{block.error()};
    environment = std::move(block).value();
  }

  auto input = inheritable_null_device(GENERIC_READ);
  if (!input) return Unexpected{input.error()};
  auto output = child_output(out);
  if (!output) return Unexpected{output.error()};
  auto error = child_output(err);
  if (!error) return Unexpected{error.error()};

  std::array<HANDLE, 3> inherited = {input->get(), output->get(), error->get()};
  HandleListAttribute attributes;
  if (auto set = attributes.set(inherited); !set) return Unexpected{set.error()};

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input->get();
  startup.StartupInfo.hStdOutput = output->get();
  startup.StartupInfo.hStdError = error->get();
  startup.lpAttributeList = attributes.list();

  // The launcher is a windowed program: a console child (node, netstat, taskkill) would get a
  // console window of its own, flashing up on the desktop, so it gets a console without a window.
  // The extended-startup flag only says that the attribute list is there. The child starts
  // suspended, so that it runs no code before it is in the launcher's job.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW |
                      CREATE_SUSPENDED;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(executable->c_str(), command->data(), nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo,
                        &started)) {
    return Unexpected{IoError::last_os_error()};
  }
  auto state = std::make_shared<ChildProcess::State>();
  state->process.reset(started.hProcess);
  state->thread.reset(started.hThread);
  state->id = started.dwProcessId;
  Result<void, IoError> bound{};
  if (job_of_child == JobOfChild::OwnFamily) {
    auto job = win::new_family_job();
    if (job) {
      state->family_job = job.value();
      bound = win::bind_to_job(job.value(), state->process.get());
    } else {
      bound = Unexpected{job.error()};
    }
  } else {
    bound = win::bind_to_children_job(state->process.get());
  }
  if (!bound) {
    ::TerminateProcess(state->process.get(), 1);
    return Unexpected{bound.error()};
  }
  if (::ResumeThread(state->thread.get()) == static_cast<DWORD>(-1)) {
    const IoError resume_error = IoError::last_os_error();
    ::TerminateProcess(state->process.get(), 1);
    return Unexpected{resume_error};
  }
  return state;
}

ExitStatus exit_status_of(HANDLE process) {
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return ExitStatus{static_cast<int>(code), 0};
}

DWORD wait_milliseconds(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) return 0;
  // INFINITE is 0xFFFFFFFF: every finite wait stays below it.
  constexpr long long kLongest = 0xFFFFFFFELL;
  return static_cast<DWORD>(timeout.count() < kLongest ? timeout.count() : kLongest);
}

}  // namespace

Result<std::filesystem::path, IoError> resolve_program(const std::filesystem::path& program) {
  const std::wstring& text = program.native();
  if (text.empty()) return Unexpected{IoError::own("program not found")};
  // A folder part or a drive: the system is given the path as it stands.
  if (text.find_first_of(L"\\/:") != std::wstring::npos) return program;

  std::wstring name = text;
  if (!program.has_extension()) name += L".exe";
  // The launcher's own folder, then the system's, never the current folder: a file dropped
  // there must not stand in for a system program.
  std::vector<std::wstring> folders;
  if (auto exe = current_exe_path()) folders.push_back(exe.value().parent_path().native());
  folders.push_back(system_folder());
  folders.push_back(windows_folder());
  for (auto& folder : path_folders()) folders.push_back(std::move(folder));
  for (const std::wstring& folder : folders) {
    if (folder.empty()) continue;
    std::wstring candidate =
        win::from_units(winpath::join(win::as_units(folder), win::as_units(name)));
    if (is_file(candidate)) return std::filesystem::path(std::move(candidate));
  }
  return Unexpected{IoError::own("program not found")};
}

ChildProcess::~ChildProcess() = default;

std::int64_t ChildProcess::id() const {
  return state_ ? static_cast<std::int64_t>(state_->id) : 0;
}

std::optional<ExitStatus> ChildProcess::try_wait() const {
  return wait_for(std::chrono::milliseconds(0));
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) const {
  if (!state_ || !state_->process.valid()) return std::nullopt;
  if (::WaitForSingleObject(state_->process.get(), wait_milliseconds(timeout)) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  return exit_status_of(state_->process.get());
}

namespace {

// A closed file means the null device, as on POSIX. Its stored -1 must never reach the system
// as a handle: -1 is also the pseudo handle of the launcher's own process.
HANDLE lent_handle(const OutputTarget& target) {
  if (target.file == nullptr || !target.file->is_open()) return nullptr;
  return win::to_handle(target.file->native());
}

}  // namespace

Result<ChildProcess, IoError> spawn_process(const SpawnRequest& request) {
  const HANDLE out = lent_handle(request.out);
  const HANDLE err = lent_handle(request.err);
  auto state = start_child(request.program, request.args, request.working_dir, request.added_env,
                           out, err, JobOfChild::OwnFamily);
  if (!state) return Unexpected{state.error()};
  return ChildProcess(std::move(state).value());
}

namespace {

// The child's whole job, so that nothing it started lives on; the child alone where it has no
// job of its own.
bool end_family(const ChildProcess::State& state) {
  if (state.family_job != nullptr) return ::TerminateJobObject(state.family_job, 1) != 0;
  return ::TerminateProcess(state.process.get(), 1) != 0;
}

}  // namespace

Result<void, IoError> kill_process(ChildProcess& child) {
  const auto& state = child.state();
  if (!state || !state->process.valid()) return Unexpected{IoError::own("no process")};
  if (::WaitForSingleObject(state->process.get(), 0) == WAIT_OBJECT_0) {
    return Unexpected{IoError::own("the process has already ended")};
  }
  if (!end_family(*state)) return Unexpected{IoError::last_os_error()};
  return {};
}

Result<ExitStatus, IoError> stop_process(ChildProcess& child, std::chrono::milliseconds grace) {
  const auto& state = child.state();
  if (!state || !state->process.valid()) return Unexpected{IoError::own("no process")};
  if (auto ended = child.try_wait()) return *ended;
  // A console child without a window gets no close message, and a console control event would
  // reach the whole console: its end is forced at once.
  if (!end_family(*state) && !child.try_wait()) {
    return Unexpected{IoError::last_os_error()};
  }
  if (auto ended = child.wait_for(grace)) return *ended;
  return Unexpected{IoError::own("the process did not end")};
}

namespace {

struct Pipe {
  win::UniqueHandle read;
  win::UniqueHandle write;
};

Result<Pipe, IoError> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return Unexpected{IoError::last_os_error()};
  return Pipe{win::UniqueHandle(read), win::UniqueHandle(write)};
}

// Reads until every writer has closed its end.
Result<void, IoError> read_to_end(HANDLE pipe, std::string& sink) {
  std::array<char, 8192> buffer{};
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE) return {};
      return Unexpected{IoError::from_os(static_cast<int>(error))};
    }
    sink.append(buffer.data(), got);
  }
}

}  // namespace

Result<CapturedOutput, IoError> run_and_capture(const std::filesystem::path& program,
                                                const std::vector<std::filesystem::path>& args) {
  auto out_pipe = make_pipe();
  if (!out_pipe) return Unexpected{out_pipe.error()};
  auto err_pipe = make_pipe();
  if (!err_pipe) return Unexpected{err_pipe.error()};
  auto child = start_child(program, args, {}, {}, out_pipe->write.get(), err_pipe->write.get(),
                           JobOfChild::Shared);
  // Only the child's copies may hold the write ends open, or the reads below never end.
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (!child) return Unexpected{child.error()};
  const HANDLE process = child.value()->process.get();

  CapturedOutput captured;
  // Anonymous pipes cannot be waited on together: standard error is read on a thread of its
  // own, so that a child filling one pipe never blocks while the other is being read.
  Result<void, IoError> err_read{};
  auto err_reader = start_thread(ThreadOptions{"capture-stderr", kCaptureReaderStackSize}, [&] {
    err_read = read_to_end(err_pipe->read.get(), captured.err);
  });
  Result<void, IoError> out_read{};
  if (err_reader) {
    out_read = read_to_end(out_pipe->read.get(), captured.out);
    // On a read failure the child may still be writing: closing our end lets it go on.
    out_pipe->read.reset();
    err_reader->join();
  }
  out_pipe->read.reset();
  err_pipe->read.reset();
  if (::WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
    return Unexpected{IoError::last_os_error()};
  }
  if (!err_reader) return Unexpected{IoError::own(err_reader.error().message)};
  if (!out_read) return Unexpected{out_read.error()};
  if (!err_read) return Unexpected{err_read.error()};
  captured.status = exit_status_of(process);
  return captured;
}

}  // namespace qv::platform
