#pragma once
// Work for the host's UI thread, as the real engine delivers it: every completion handler and
// event runs from that thread's message loop, never inside the call that caused it. Tasks go to
// a message-only window of the thread; any thread may post.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win/windows_api.h"

namespace qv::standin {

class UiQueue {
 public:
  // The queue of the calling thread, made on first use.
  static std::shared_ptr<UiQueue> of_this_thread();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;
  ~UiQueue();

  // Runs `task` later on the queue's thread; dropped when that thread's window is gone.
  void post(std::function<void()> task);
  bool on_queue_thread() const { return ::GetCurrentThreadId() == thread_; }

 private:
  UiQueue();
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted();

  DWORD thread_;
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool signalled_ = false;
};

}  // namespace qv::standin
