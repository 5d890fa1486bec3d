#pragma once
// The engine's processes failing, as the control channel raises them: a render process that
// exits or stops answering (the runtime shows its own error page in place of the document, and
// the page can do nothing until the host loads it again), and the browser process exiting (the
// web view and its controller are closed for good; a new environment is needed). And an
// environment creation that fails, for the host's attempt to start the engine again.

#include <optional>
#include <string>
#include <string_view>

#include "shell/win32/webview2_abi.h"

namespace qv::standin {

// "fail-process <render-exited|render-unresponsive|browser-exited>" and
// "fail-next-environment [hresult]"; nothing when `command` is none of them.
std::optional<std::string> run_process_failure_command(const std::string& command,
                                                       std::string_view rest);

// The failure the next environment creation answers with, once; S_OK when none is set.
HRESULT take_environment_failure();

}  // namespace qv::standin
