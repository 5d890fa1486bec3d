/*
 * Runs a ThreadBody on a pthread, with an optional name and stack size. start_thread hands a heap
 * StartBlock to thread_entry, which owns and frees it. The body runs inside a catch-all that
 * records failure in the State shared with the ThreadHandle. join reads that flag after
 * pthread_join, and detach gives up the handle.
 */
#include <cxxabi.h>
#include <pthread.h>

#include <atomic>
#include <exception>

#include "platform/io_error.h"
#include "platform/thread.h"

namespace qv::platform {

struct ThreadHandle::State {
  std::atomic<bool> failed{false};
};

namespace {

// The limit leaves room for the terminating NUL in the 16-byte name buffer that Linux allows.
constexpr std::size_t kLinuxThreadNameMax = 15;

struct StartBlock {
  std::string name;
  ThreadBody body;
  std::shared_ptr<ThreadHandle::State> state;
};

// Shortens to the system's limit without cutting a UTF-8 character in two.
std::string system_thread_name(const std::string& name) {
  if (name.size() <= kLinuxThreadNameMax) return name;
  std::size_t end = kLinuxThreadNameMax;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

extern "C" void* thread_entry(void* raw) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(raw));
  if (!start->name.empty()) {
    pthread_setname_np(pthread_self(), system_thread_name(start->name).c_str());
  }
  try {
    start->body();
  } catch (abi::__forced_unwind&) {
    // Cancellation also counts as failure, so join returns false.
    start->state->failed = true;
    throw;  // thread cancellation must go on unwinding
  } catch (const std::exception& e) {
    start->state->failed = true;
    report_thread_failure(start->name, e.what());
  } catch (...) {
    start->state->failed = true;
    report_thread_failure(start->name, "unknown exception");
  }
  // The body and what it captured are released here, on the thread, before it ends.
  start.reset();
  return nullptr;
}

}  // namespace

bool ThreadHandle::join() {
  // A handle that was already joined or detached has no state, so it returns false without
  // waiting.
  if (!state_) return false;
  pthread_join(static_cast<pthread_t>(native_), nullptr);
  const bool ok = !state_->failed.load();
  state_.reset();
  native_ = 0;
  return ok;
}

void ThreadHandle::detach() {
  if (!state_) return;
  pthread_detach(static_cast<pthread_t>(native_));
  state_.reset();
  native_ = 0;
}

Result<ThreadHandle> start_thread(ThreadOptions options, ThreadBody body) {
  auto state = std::make_shared<ThreadHandle::State>();
  auto start =
      std::make_unique<StartBlock>(StartBlock{std::move(options.name), std::move(body), state});

  pthread_attr_t attr;
  // pthread calls return their error number rather than setting errno.
  if (const int rc = pthread_attr_init(&attr); rc != 0) {
    return fail(io_error_text(IoError::from_os(rc)));
  }
  struct AttrGuard {
    pthread_attr_t* attr;
    ~AttrGuard() { pthread_attr_destroy(attr); }
  } guard{&attr};
  if (options.stack_size != 0) {
    if (const int rc = pthread_attr_setstacksize(&attr, options.stack_size); rc != 0) {
      return fail(io_error_text(IoError::from_os(rc)));
    }
  }
  pthread_t native{};
  if (const int rc = pthread_create(&native, &attr, thread_entry, start.get()); rc != 0) {
    return fail(io_error_text(IoError::from_os(rc)));
  }
  // Released only after pthread_create succeeds; on any earlier return the unique_ptr still frees
  // the block.
  start.release();  // owned by the thread from here on
  return ThreadHandle(static_cast<std::uintptr_t>(native), std::move(state));
}

}  // namespace qv::platform
