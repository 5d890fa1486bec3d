#pragma once
// Development-time settings. The running program never loads the development address; that the
// front end is a folder makes the shell's own origin the base of local pages.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/common/url.h"

namespace qv::shell::context {

// Where the front end comes from: an address, a folder, or a list of files.
using FrontendDist =
    std::variant<shell::Url, std::filesystem::path, std::vector<std::filesystem::path>>;

struct BuildSettings {
  std::optional<std::string> runner;
  std::optional<shell::Url> dev_url;
  std::optional<FrontendDist> frontend_dist;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  std::vector<std::filesystem::path> additional_watch_folders;
  bool remove_unused_commands = false;
  bool embed_frontend = true;
};

}  // namespace qv::shell::context
