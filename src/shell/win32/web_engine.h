#pragma once
// The web engine of the backend: the loaded runtime and its one environment, shared by every
// web view. The environment is made asynchronously, the first time a window needs it; web views
// made before it exists wait for it.
//
// Threads: the loop thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/win32/com_ref.h"
#include "shell/win32/runtime_lookup.h"
#include "shell/win32/webview2_abi.h"

namespace qv::shell::win32 {

class WebEngine {
 public:
  // Finds and loads the runtime; the error starts with kRuntimeMissingMessage when there is none.
  static Result<std::unique_ptr<WebEngine>> open(const std::filesystem::path& program_folder);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  using Ready = std::function<void(ComRef<ICoreWebView2Environment>)>;
  using Failed = std::function<void(const std::string& why)>;
  // Runs `ready` once the environment exists: now when it does, else when the engine has made
  // it. The first call starts making it, with its data in `user_data_folder`; `failed` is told
  // when that fails, and no `ready` runs then.
  void when_ready(const std::filesystem::path& user_data_folder, Ready ready, Failed failed);

  // The environment `dead` lost its browser process: makes a new one (once, however many web
  // views ask) and runs `ready` with it, or `failed` when that fails.
  void start_again(const ICoreWebView2Environment* dead,
                   const std::filesystem::path& user_data_folder, Ready ready, Failed failed);

 private:
  explicit WebEngine(EngineEntry entry);
  void environment_made(HRESULT result, ICoreWebView2Environment* environment);

  EngineEntry entry_;  // holds the engine's code: declared first, released last
  ComRef<ICoreWebView2Environment> environment_;
  bool started_ = false;
  std::optional<std::string> failure_;
  std::vector<Ready> waiting_;
  Failed failed_;
  std::shared_ptr<WebEngine*> self_;
};

// <LocalAppData>\<identifier>: the engine's data folder for this user and application. The
// engine keeps its profile in an EBWebView folder of its own inside it, where a web view of this
// application has always kept its cookies and local storage.
Result<std::filesystem::path> engine_user_data_folder(const std::string& identifier);

}  // namespace qv::shell::win32
