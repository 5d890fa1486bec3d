// The shell's backend on Windows: the Win32 windows with the installed WebView2 runtime.

#include <filesystem>
#include <string>

#include "platform/fatal_notice.h"
#include "platform/win/windows_api.h"
#include "shell/app.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_backend.h"

namespace qv::shell {

namespace {

// A WebView2Loader.dll beside the program is used first.
std::filesystem::path program_folder() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return std::filesystem::path(path).parent_path();
}

}  // namespace

Result<std::unique_ptr<Backend>> make_platform_backend() {
  auto engine = win32::WebEngine::open(program_folder());
  if (!engine) {
    if (engine.error().message.starts_with(win32::kRuntimeMissingMessage)) {
      platform::offer_remedy_with_next_fatal_notice(win32::runtime_missing_remedy());
    }
    return fail(engine.error().message);
  }
  auto backend = win32::Win32Backend::create(std::move(engine).value());
  if (!backend) return fail(backend.error().message);
  return std::unique_ptr<Backend>(std::move(backend).value());
}

void use_platform_fatal_notice() {
  // The platform layer's own notice is the message box already.
}

}  // namespace qv::shell
