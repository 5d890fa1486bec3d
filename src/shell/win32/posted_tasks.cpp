#include "shell/win32/posted_tasks.h"

namespace qv::shell::win32 {

namespace {
constexpr UINT kWakeMessage = WM_APP + 1;
}

Result<std::unique_ptr<PostedTasks>> PostedTasks::create() {
  auto window_class = WindowClass::register_class(L"QuorvanteliosTasks", &PostedTasks::procedure);
  if (!window_class) return Unexpected{window_class.error()};
  std::unique_ptr<PostedTasks> tasks(
      new PostedTasks(std::move(window_class).value(), std::make_shared<Queue>()));
  if (!tasks->window_) return fail(last_error_text("cannot create the task window"));
  return tasks;
}

PostedTasks::PostedTasks(WindowClass window_class, std::shared_ptr<Queue> queue)
    : class_(std::move(window_class)), queue_(std::move(queue)) {
  window_.reset(::CreateWindowExW(0, class_.name(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  class_.instance(), nullptr));
  if (window_) {
    ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    queue_->window = window_.get();
  }
}

PostedTasks::~PostedTasks() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->window = nullptr;
    queue_->stopped = true;
    dropped.swap(queue_->tasks);
  }
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  // `dropped` goes after the lock: a task's destructor may post (and is then dropped too).
}

void PostedTasks::wake_locked(Queue& queue) {
  if (queue.wake_pending || queue.held || queue.stopped || queue.window == nullptr ||
      queue.tasks.empty()) {
    return;
  }
  // One message at a time, so the thread's message queue (10000 at most) never fills up.
  if (::PostMessageW(queue.window, kWakeMessage, 0, 0)) queue.wake_pending = true;
}

void PostedTasks::post_to(const std::shared_ptr<Queue>& queue, std::function<void()> task) {
  std::unique_lock lock(queue->mutex);
  if (queue->stopped) {
    lock.unlock();
    return;  // `task` is destroyed outside the lock
  }
  queue->tasks.push_back(std::move(task));
  wake_locked(*queue);
}

void PostedTasks::release() {
  std::lock_guard lock(queue_->mutex);
  queue_->held = false;
  wake_locked(*queue_);
}

void PostedTasks::drop_pending() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(queue_->mutex);
  dropped.swap(queue_->tasks);
  // `dropped` goes after the lock (declared first, destroyed last): a task's destructor may post.
}

void PostedTasks::stop() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(queue_->mutex);
  queue_->stopped = true;
  dropped.swap(queue_->tasks);
}

std::function<void(std::function<void()>)> PostedTasks::poster() const {
  return [queue = queue_](std::function<void()> task) { post_to(queue, std::move(task)); };
}

void PostedTasks::run_one() {
  std::function<void()> task;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->wake_pending = false;
    if (queue_->held || queue_->stopped || queue_->tasks.empty()) return;
    task = std::move(queue_->tasks.front());
    queue_->tasks.pop_front();
    // Woken again before the task runs: a task that runs a modal loop does not stall the rest.
    wake_locked(*queue_);
  }
  task();
}

LRESULT CALLBACK PostedTasks::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWakeMessage) {
    auto* self = reinterpret_cast<PostedTasks*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) self->run_one();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qv::shell::win32
