/*
 * Hands tasks from any thread to one thread through a message-only window. post appends under a
 * mutex and sends one private message per batch. The window procedure, run by that thread's
 * message loop, finds the queue through the window's user data and runs the batch. The owning
 * thread must pump messages for any task to run.
 */
#include "ui_queue.h"

#include <utility>

namespace qv::standin {
namespace {

constexpr UINT kRunPosted = WM_APP + 0x51;
constexpr wchar_t kClassName[] = L"QvStandinEngineQueue";

HINSTANCE this_module() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&this_module)), &module);
  return module;
}

}  // namespace

std::shared_ptr<UiQueue> UiQueue::of_this_thread() {
  // One queue per thread, made on that thread's first call; plain new is used because the
  // constructor is private.
  thread_local std::shared_ptr<UiQueue> queue(new UiQueue());
  return queue;
}

UiQueue::UiQueue() : thread_(::GetCurrentThreadId()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &UiQueue::window_proc;
  window_class.hInstance = this_module();
  window_class.lpszClassName = kClassName;
  ::RegisterClassExW(&window_class);  // fails harmlessly when another thread registered it
  window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              this_module(), nullptr);
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiQueue::~UiQueue() {
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

void UiQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // Only the post that turns signalled_ on sends a message; later posts join the same batch until
  // run_posted clears the flag.
  if (!std::exchange(signalled_, true)) ::PostMessageW(window_, kRunPosted, 0, 0);
}

void UiQueue::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock and running outside it lets tasks post again without deadlocking on
    // mutex_.
    batch.swap(tasks_);
    signalled_ = false;
  }
  // Tasks posted while these run wait for the next message, as on the real engine.
  for (std::function<void()>& task : batch) task();
}

LRESULT CALLBACK UiQueue::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPosted) {
    if (auto* queue = reinterpret_cast<UiQueue*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
      queue->run_posted();
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qv::standin
