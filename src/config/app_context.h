#pragma once
// The assembly of this application's context. Made once, on the context thread, by
// build_context; then moved to the shell.

#include <source_location>
#include <string_view>

#include "config/allowed_commands.h"
#include "config/build_settings.h"
#include "config/bundle_settings.h"
#include "config/context_failure.h"
#include "config/identity.h"
#include "config/window_settings.h"
#include "shell/assets/asset_table.h"
#include "shell/context/app_context.h"

namespace qv::config {

// The body of the context thread: takes the embedded asset table by value and returns the
// finished context. `where` is the launcher's call; a compiled-in value that does not parse
// throws ContextBuildFailure naming it (the thread ends; the run step exits with 101).
shell::context::AppContext build_context(
    shell::assets::AssetTable assets, std::source_location where = std::source_location::current());

// The context in one straight pass from the compiled-in values.
shell::context::AppContext generated_context(shell::assets::AssetTable assets,
                                             const std::source_location& where);

// The compiled-in texts that the build parses. Tests hand in others to reach the failures.
struct CompiledInputs {
  std::string_view dev_url = kDevUrl;
  std::string_view version = kVersionText;
  std::string_view window_pattern = kMainWindowPattern;
};
shell::context::AppContext generated_context_from(shell::assets::AssetTable assets,
                                                  const CompiledInputs& inputs,
                                                  const std::source_location& where);

}  // namespace qv::config
