#include <atomic>
#include <exception>

#include "platform/io_error.h"
#include "platform/thread.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

namespace qv::platform {

struct ThreadHandle::State {
  std::atomic<bool> failed{false};
};

namespace {

struct StartBlock {
  std::string name;
  ThreadBody body;
  std::shared_ptr<ThreadHandle::State> state;
};

// SetThreadDescription came with Windows 10 1607; older systems (and some Wine versions) lack
// it, so it is looked up rather than linked.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn set_thread_description() {
  static const SetThreadDescriptionFn fn = [] {
    FARPROC proc = nullptr;
    for (const wchar_t* module : {L"kernel32.dll", L"kernelbase.dll"}) {
      const HMODULE loaded = ::GetModuleHandleW(module);
      if (loaded != nullptr) proc = ::GetProcAddress(loaded, "SetThreadDescription");
      if (proc != nullptr) break;
    }
    return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(proc));
  }();
  return fn;
}

DWORD WINAPI thread_entry(void* raw) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(raw));
  if (!start->name.empty()) {
    if (const auto describe = set_thread_description()) {
      describe(::GetCurrentThread(), win::to_wide(start->name).c_str());
    }
  }
  try {
    start->body();
  } catch (const std::exception& e) {
    start->state->failed = true;
    report_thread_failure(start->name, e.what());
  } catch (...) {
    start->state->failed = true;
    report_thread_failure(start->name, "unknown exception");
  }
  // The body and what it captured are released here, on the thread, before it ends.
  start.reset();
  return 0;
}

HANDLE to_thread_handle(std::uintptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

}  // namespace

bool ThreadHandle::join() {
  if (!state_) return false;
  ::WaitForSingleObject(to_thread_handle(native_), INFINITE);
  ::CloseHandle(to_thread_handle(native_));
  const bool ok = !state_->failed.load();
  state_.reset();
  native_ = 0;
  return ok;
}

void ThreadHandle::detach() {
  if (!state_) return;
  ::CloseHandle(to_thread_handle(native_));
  state_.reset();
  native_ = 0;
}

Result<ThreadHandle> start_thread(ThreadOptions options, ThreadBody body) {
  auto state = std::make_shared<ThreadHandle::State>();
  auto start =
      std::make_unique<StartBlock>(StartBlock{std::move(options.name), std::move(body), state});
  // The size is the stack's reservation: it is committed only as the thread uses it, as for
  // the main thread.
  const DWORD flags = options.stack_size != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
  const HANDLE native =
      ::CreateThread(nullptr, options.stack_size, thread_entry, start.get(), flags, nullptr);
  if (native == nullptr) return fail(io_error_text(IoError::last_os_error()));
  start.release();  // owned by the thread from here on
  return ThreadHandle(reinterpret_cast<std::uintptr_t>(native), std::move(state));
}

}  // namespace qv::platform
