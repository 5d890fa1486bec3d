#pragma once
// Closures posted from any thread and run on the loop thread, in the order posted. A
// mutex-guarded queue and a message-only window: a post wakes the window with one message
// while none is pending, and each wake runs one task and wakes again while tasks remain, so
// input is handled between the tasks of a burst, also inside modal loops (menus, dialogs).
// The queue starts held: what is posted before release() waits for it (the loop's ready step
// comes first).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/result.h"
#include "shell/win32/owned_handle.h"
#include "shell/win32/window_class.h"

namespace qv::shell::win32 {

class PostedTasks {
 public:
  // On the loop thread: the message window belongs to the thread that creates it.
  static Result<std::unique_ptr<PostedTasks>> create();
  ~PostedTasks();
  PostedTasks(const PostedTasks&) = delete;
  PostedTasks& operator=(const PostedTasks&) = delete;

  // Any thread.
  void post(std::function<void()> task) { post_to(queue_, std::move(task)); }
  // Starts running what was posted and what will be; any thread.
  void release();
  // Drops every task still queued, unrun.
  void drop_pending();
  // Drops what is queued and runs nothing from now on (the loop is ending).
  void stop();
  // A function that posts to this queue and may outlive it (then it drops what it is given).
  std::function<void(std::function<void()>)> poster() const;

  HWND message_window() const { return window_.get(); }

 private:
  // Shared with posters that may outlive this object.
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    HWND window = nullptr;  // null once closed
    bool wake_pending = false;
    bool held = true;
    bool stopped = false;
  };
  PostedTasks(WindowClass window_class, std::shared_ptr<Queue> queue);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void post_to(const std::shared_ptr<Queue>& queue, std::function<void()> task);
  static void wake_locked(Queue& queue);
  void run_one();

  WindowClass class_;
  std::shared_ptr<Queue> queue_;
  OwnedWindow window_;
};

}  // namespace qv::shell::win32
