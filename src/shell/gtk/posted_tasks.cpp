#include "shell/gtk/posted_tasks.h"

#include <glib.h>

namespace qv::shell::gtk {

PostedTasks::PostedTasks() : queue_(std::make_shared<Queue>()) {}

PostedTasks::~PostedTasks() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    dropped.swap(queue_->tasks);
  }
  // Tasks that never ran are destroyed here, outside the lock.
}

void PostedTasks::post_to(const std::shared_ptr<Queue>& queue, std::function<void()> task) {
  std::unique_lock lock(queue->mutex);
  if (queue->closed) {
    lock.unlock();
    return;  // `task` is destroyed outside the lock
  }
  queue->tasks.push_back(std::move(task));
  if (!queue->scheduled && !queue->held) schedule_locked(queue);
}

void PostedTasks::release() {
  std::lock_guard lock(queue_->mutex);
  queue_->held = false;
  if (!queue_->tasks.empty() && !queue_->scheduled && !queue_->closed) schedule_locked(queue_);
}

void PostedTasks::drop_pending() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(queue_->mutex);
  dropped.swap(queue_->tasks);
  // `dropped` goes after the lock (declared first, destroyed last): a task's destructor may post.
}

std::function<void(std::function<void()>)> PostedTasks::poster() const {
  return [queue = queue_](std::function<void()> task) { post_to(queue, std::move(task)); };
}

void PostedTasks::schedule_locked(const std::shared_ptr<Queue>& queue) {
  queue->scheduled = true;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, &PostedTasks::drain, new std::shared_ptr<Queue>(queue),
                        [](void* data) { delete static_cast<std::shared_ptr<Queue>*>(data); });
  g_source_attach(source, nullptr);  // the default context: the loop thread's
  g_source_unref(source);
}

int PostedTasks::drain(void* data) {
  const std::shared_ptr<Queue> queue = *static_cast<std::shared_ptr<Queue>*>(data);
  // One task per dispatch keeps the loop responsive to input between a burst of tasks.
  std::function<void()> task;
  {
    std::lock_guard lock(queue->mutex);
    if (queue->tasks.empty() || queue->closed) {
      queue->scheduled = false;
      return G_SOURCE_REMOVE;
    }
    task = std::move(queue->tasks.front());
    queue->tasks.pop_front();
  }
  task();
  std::lock_guard lock(queue->mutex);
  if (queue->tasks.empty() || queue->closed) {
    queue->scheduled = false;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace qv::shell::gtk
