/*
 * Opens the WebView2 engine entry and creates one shared environment for every caller.
 * `when_ready` queues callbacks and starts creation once; `environment_made` caches the
 * environment or failure text and answers the queue. `self_` is a shared pointer that the
 * destructor nulls, so a completion arriving after the engine is gone is dropped.
 */
#include "shell/win32/web_engine.h"

#include <shlobj.h>

#include <system_error>
#include <utility>

#include "platform/win/wide_text.h"
#include "shell/win32/com_handlers.h"

namespace qv::shell::win32 {
namespace {

// What policies name a program by: its file name.
std::filesystem::path program_file_name() {
  std::wstring path(MAX_PATH, L'\0');
  // A truncated name comes back with length equal to the buffer size, so the buffer doubles and
  // the call is retried, e.g. 260, then 520.
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).filename();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

Result<std::unique_ptr<WebEngine>> WebEngine::open(const std::filesystem::path& program_folder) {
  const SystemRuntimeRegistry registry;
  auto entry = open_engine(
      registry, program_folder,
      read_runtime_choice(registry, process_environment_variable, program_file_name().wstring()));
  if (!entry) return Unexpected{entry.error()};
  return std::unique_ptr<WebEngine>(new WebEngine(std::move(entry).value()));
}

WebEngine::WebEngine(EngineEntry entry)
    : entry_(std::move(entry)), self_(std::make_shared<WebEngine*>(this)) {}

WebEngine::~WebEngine() {
  *self_ = nullptr;
  environment_.reset();
}

void WebEngine::when_ready(const std::filesystem::path& user_data_folder, Ready ready,
                           Failed failed) {
  // A cached environment or failure answers at once; only the first call starts creation.
  if (environment_) {
    ready(environment_);
    return;
  }
  if (failure_) {
    if (failed) failed(*failure_);
    return;
  }
  waiting_.push_back(std::move(ready));
  if (started_) return;
  started_ = true;
  // Only the first caller's `failed` is kept; later callers' failure callbacks are not stored, and
  // their queued `ready` is discarded on failure.
  failed_ = std::move(failed);
  std::error_code ignored;
  // The engine makes the folder too; made here, a folder it cannot make fails with our text.
  std::filesystem::create_directories(user_data_folder, ignored);
  std::weak_ptr<WebEngine*> weak = self_;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [weak](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        auto alive = weak.lock();
        if (alive && *alive) (*alive)->environment_made(result, environment);
        return S_OK;
      });
  auto options = make_com_object<EnvironmentOptions>();
  const HRESULT started =
      entry_.create_environment(user_data_folder.wstring(), options.get(), handler.get());
  // When the start itself fails the handler is never called, so the failure is delivered here
  // directly.
  if (FAILED(started)) environment_made(started, nullptr);
}

void WebEngine::start_again(const ICoreWebView2Environment* dead,
                            const std::filesystem::path& user_data_folder, Ready ready,
                            Failed failed) {
  // Only a reset of the current environment restarts creation; a stale `dead` pointer, or a cached
  // failure, is answered by `when_ready` as it stands.
  if (environment_ && environment_.get() == dead) {
    environment_.reset();
    failure_.reset();
    started_ = false;
  }
  when_ready(user_data_folder, std::move(ready), std::move(failed));
}

void WebEngine::environment_made(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // A success without an environment is reported as E_POINTER.
    failure_ = environment_failure_text(FAILED(result) ? result : E_POINTER);
    waiting_.clear();
    if (auto failed = std::exchange(failed_, nullptr)) failed(*failure_);
    return;
  }
  environment_ = ComRef<ICoreWebView2Environment>::retain(environment);
  // The queue is emptied before the callbacks run, so each waiter is called once.
  for (Ready& ready : std::exchange(waiting_, {})) ready(environment_);
}

Result<std::filesystem::path> engine_user_data_folder(const std::string& identifier) {
  PWSTR local = nullptr;
  const HRESULT found =
      ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  // `CoTaskMemFree` takes null too, and the folder may be set even on failure.
  if (FAILED(found) || local == nullptr) {
    ::CoTaskMemFree(local);
    return fail("the per-user LocalAppData folder is unknown");
  }
  std::filesystem::path folder(local);
  ::CoTaskMemFree(local);
  return folder / platform::win::to_wide(identifier);
}

}  // namespace qv::shell::win32
