#pragma once
// What the stand-in engine shares between the host's UI thread and its control channel: the UI
// thread's queue, the web view that control commands act on, and the answers the launcher posted.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ui_queue.h"

namespace qv::standin {

class StandinWebView;

// The launcher's PostWebMessageAsJson answers, each as a JSON object line, oldest first.
class AnswerBox {
 public:
  void put(std::string answer);
  std::optional<std::string> take(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> answers_;
};

struct EngineState {
  static EngineState& instance();

  // The UI thread's queue; set when the first environment is created.
  std::shared_ptr<UiQueue> ui() const;
  void set_ui(std::shared_ptr<UiQueue> queue);

  // The web view the control channel drives: the last one created. UI thread only.
  StandinWebView* current_webview = nullptr;
  AnswerBox answers;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<UiQueue> ui_;
};

}  // namespace qv::standin
