#pragma once
// What the shell's plugins may use of the running application. The runtime implements it; plugins
// are owned by the runtime, so the host outlives every plugin attached to it. All calls happen on
// the loop thread (plugin commands run there).

#include <filesystem>
#include <string>

#include "base/result.h"
#include "shell/acl/command_plugin.h"

namespace qv::shell {
class Backend;
}

namespace qv::shell::plugins {

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual Backend& backend() = 0;
  virtual std::string package_name() const = 0;
  virtual std::string package_version() const = 0;
  virtual std::string identifier() const = 0;
  // The running executable, as resolved when the process started.
  virtual Result<std::filesystem::path> executable_path() const = 0;
};

// A plugin made before the application exists (e.g. by make_autostart_plugin) that needs the
// host: build_app attaches it once. Commands reaching it unattached are refused.
class HostedPlugin : public acl::CommandPlugin {
 public:
  virtual void attach(PluginHost& host) = 0;
};

}  // namespace qv::shell::plugins
