#pragma once
// The application's own context, built from its embedded assets as the launcher builds it.

#include "config/app_context.h"
#include "launcher/assets/embedded_assets.h"

namespace qv::testing {

inline shell::context::AppContext real_context() {
  return config::build_context(launcher::make_embedded_assets());
}

}  // namespace qv::testing
