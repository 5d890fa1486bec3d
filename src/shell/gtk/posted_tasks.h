#pragma once
// Closures posted from any thread and run on the GLib main loop thread, in the order posted.
// A mutex-guarded queue drained by one idle source at a time; the source may recurse, so a task
// that runs a nested loop does not stall the tasks behind it. The queue starts held: what is
// posted before release() waits for it (the loop's ready step comes first).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qv::shell::gtk {

class PostedTasks {
 public:
  PostedTasks();
  ~PostedTasks();
  PostedTasks(const PostedTasks&) = delete;
  PostedTasks& operator=(const PostedTasks&) = delete;

  // Any thread.
  void post(std::function<void()> task) { post_to(queue_, std::move(task)); }
  // Starts running what was posted and what will be; any thread.
  void release();
  // Drops every task still queued, unrun.
  void drop_pending();
  // A function that posts to this queue and may outlive it (then it drops what it is given).
  std::function<void(std::function<void()>)> poster() const;

 private:
  // Shared with the idle source, which may fire after this object is gone.
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;
    bool held = true;
    bool closed = false;
  };
  static int drain(void* data);
  static void schedule_locked(const std::shared_ptr<Queue>& queue);
  static void post_to(const std::shared_ptr<Queue>& queue, std::function<void()> task);

  std::shared_ptr<Queue> queue_;
};

}  // namespace qv::shell::gtk
