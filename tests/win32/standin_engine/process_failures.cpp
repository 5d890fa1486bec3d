/*
 * Runs the control channel's failure commands. fail-process makes the current web view act as if
 * an engine process died. fail-next-environment arms one failure, which start_environment takes
 * through take_environment_failure. State changes happen inside the call, while the ProcessFailed
 * handlers are raised later from the UI queue.
 */
#include "process_failures.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "control_channel.h"
#include "engine_state.h"
#include "json_text.h"
#include "record.h"
#include "web_objects.h"
#include "webview.h"

namespace qv::standin {
namespace {

// S_OK means nothing is armed; being atomic lets the command and the environment creation touch it
// from different threads.
std::atomic<HRESULT> g_environment_failure{S_OK};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The page the runtime shows in place of a document whose process is gone.
constexpr const char* kRendererGonePage =
    "<!doctype html><html><head><title>This page is having a problem</title></head>"
    "<body>This page is having a problem</body></html>";

std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> kind_named(std::string_view name) {
  if (name == "render-exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (name == "render-unresponsive")
    return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  if (name == "browser-exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  return std::nullopt;
}

// Skips leading spaces, takes up to the next space and moves `rest` past the word: "
// render-exited x" gives "render-exited" and leaves " x".
std::string first_word(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::size_t end = rest.find(' ');
  std::string word(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return word;
}

}  // namespace

void StandinWebView::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // A closed view ignores further failures, so a browser failure is raised only once.
  if (closed_) return;
  Record::instance().add(JsonLine("process_failed").number("kind", static_cast<int>(kind)).str());
  // Whatever was loading ends with the process that loaded it.
  navigation_.reset();
  held_ = false;
  const bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (browser) {
    // Closed at once: from now on every call of this web view and its controller fails.
    closed_ = true;
  } else {
    renderer_gone_ = true;
    set_document(kRendererGonePage);
  }
  // The retained reference keeps the view alive until the posted handlers have run.
  ComRef<StandinWebView> self = ComRef<StandinWebView>::retain(this);
  queue_->post([self, kind, browser] {
    auto args = make_com_object<ProcessFailedArgs>(kind);
    self->process_failed_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
    if (browser) {
      // The handlers let go, as close() does; closed_ stays set.
      self->closed_ = false;
      self->close();
    }
  });
}

std::optional<std::string> run_process_failure_command(const std::string& command,
                                                       std::string_view rest) {
  if (command == "fail-process") {
    const auto kind = kind_named(first_word(rest));
    if (!kind)
      return "error usage: fail-process <render-exited|render-unresponsive|browser-exited>";
    return run_on_current_webview([kind = *kind](StandinWebView& view, UiReply reply) {
      view.fail_process(kind);
      reply("ok");
    });
  }
  if (command == "fail-next-environment") {
    const std::string code = first_word(rest);
    // The code is read as hex, so "80004005" gives 0x80004005 and a "0x" prefix is accepted; text
    // that is not hex reads as 0, which is S_OK and disarms; no code at all arms E_FAIL.
    const HRESULT failure =
        code.empty() ? E_FAIL : static_cast<HRESULT>(std::strtoul(code.c_str(), nullptr, 16));
    // A later command replaces an armed failure rather than queueing a second one.
    g_environment_failure.store(failure);
    return "ok";
  }
  // Nothing tells the caller to try its other command sets.
  return std::nullopt;
}

HRESULT take_environment_failure() {
  // Reading and clearing in one step means one armed failure answers exactly one creation.
  return g_environment_failure.exchange(S_OK);
}

}  // namespace qv::standin
