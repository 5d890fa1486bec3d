/*
 * Offers pages six path commands, each a thin wrapper over a path_rules function. invoke finds the
 * command in kCommands and parses the argument text only once a name has matched. Arguments that
 * cannot be parsed are rejected before any handler runs. The handler's Result becomes a resolved
 * or rejected outcome, and an unknown command gives no outcome.
 */
#include <array>
#include <utility>

#include "shell/plugins/outcome.h"
#include "shell/plugins/path_rules.h"
#include "shell/plugins/shell_plugins.h"

namespace qv::shell::plugins {
namespace {

using Handler = Result<Json> (*)(const Json& args);

Result<Json> basename_cmd(const Json& args) {
  auto path = string_arg(args, "path");
  if (!path) return Unexpected{path.error()};
  // ext is optional: when it is absent or null, an empty suffix is passed.
  auto ext = optional_string_arg(args, "ext", "");
  if (!ext) return Unexpected{ext.error()};
  return Json(path_rules::basename(*path, *ext));
}

// Shared by the four commands that take only "path"; whatever the rule returns, text or a bool,
// becomes the Json result.
template <class F>
Result<Json> on_path(const Json& args, F rule) {
  auto path = string_arg(args, "path");
  if (!path) return Unexpected{path.error()};
  return Json(rule(*path));
}

Result<Json> dirname_cmd(const Json& a) {
  return on_path(a, path_rules::dirname);
}
Result<Json> extname_cmd(const Json& a) {
  return on_path(a, path_rules::extname);
}
Result<Json> normalize_cmd(const Json& a) {
  return on_path(a, path_rules::normalize);
}
Result<Json> is_absolute_cmd(const Json& a) {
  return on_path(a, path_rules::is_absolute);
}

Result<Json> join_cmd(const Json& args) {
  // join reads a list under "paths", and every item in it must be a string.
  auto parts = string_list_arg(args, "paths");
  if (!parts) return Unexpected{parts.error()};
  return Json(path_rules::join(*parts));
}

constexpr std::array<std::pair<std::string_view, Handler>, 6> kCommands{{
    {"basename", basename_cmd},
    {"dirname", dirname_cmd},
    {"extname", extname_cmd},
    {"is_absolute", is_absolute_cmd},
    {"join", join_cmd},
    {"normalize", normalize_cmd},
}};

class PathPlugin final : public acl::CommandPlugin {
 public:
  std::string_view name() const override { return "path"; }
  std::optional<acl::CommandOutcome> invoke(const acl::Invocation& call) override {
    for (const auto& [command, handler] : kCommands) {
      if (command != call.command) continue;
      // Parsing happens per call and only after the name matched, so unknown commands never touch
      // args_json.
      auto args = parse_args(call.args_json);
      if (!args) return acl::CommandOutcome::rejected(args.error().message);
      return to_outcome(handler(*args));
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<acl::CommandPlugin> make_path_plugin() {
  return std::make_unique<PathPlugin>();
}

}  // namespace qv::shell::plugins
