/*
 * Tests the desktop-entry autostart and its Exec-value quoting. read_exec reads an Exec value back
 * in two passes: first string-value unescaping, then argument splitting with quote rules and %%
 * field codes. It rejects anything a launcher would refuse or expand. exec_value and
 * quote_exec_argument are checked against it for awkward paths and against exact forms.
 * AutostartTest points XDG_CONFIG_HOME at a temporary folder, and its tests drive the plugin's
 * enable, is_enabled and disable commands through a FakeHost that supplies the executable path.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "shell/app.h"
#include "shell/plugins/desktop_entry.h"
#include "shell/plugins/plugin_host.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
namespace de = plugins::desktop_entry;

// How a launcher reads an Exec value back: string unescaping, then the quoting rules.
std::optional<std::vector<std::string>> read_exec(const std::string& value) {
  std::string line;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      line += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        line += '\\';
        break;
      case 'n':
        line += '\n';
        break;
      case 't':
        line += '\t';
        break;
      case 'r':
        line += '\r';
        break;
      case 's':
        line += ' ';
        break;
      default:
        return std::nullopt;
    }
  }
  // Second pass: spaces separate arguments, and runs of spaces give no empty argument.
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (line[i] == '"') {
      for (++i;; ++i) {
        // An unclosed quote rejects the line.
        if (i >= line.size()) return std::nullopt;
        if (line[i] == '"') break;
        if (line[i] == '\\') {
          // Inside quotes, a backslash may only precede " ` $ or \. For example, the value
          // "a\\\\b" in quotes becomes "a\\b" after the first pass and the argument a\b after this
          // one.
          if (++i >= line.size() ||
              std::string_view("\"`$\\").find(line[i]) == std::string_view::npos) {
            return std::nullopt;
          }
        }
        arg += line[i];
      }
      // Skips the closing quote. An empty pair "" still yields one empty argument, which is how
      // the empty program round-trips.
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ') {
        // Tab and newline are in the reserved set, so an argument holding them must arrive quoted.
        if (std::string_view("\t\n\"'\\><~|&;$*?#()`").find(line[i]) != std::string_view::npos) {
          return std::nullopt;  // reserved outside quotes
        }
        arg += line[i++];
      }
    }
    // Field codes: "%%" is a literal percent; a lone % would be expanded.
    std::string literal;
    // "50%%" reads back as "50%". A % at the end or before any other character rejects the
    // argument.
    for (std::size_t k = 0; k < arg.size(); ++k) {
      if (arg[k] == '%') {
        if (k + 1 >= arg.size() || arg[k + 1] != '%') return std::nullopt;
        ++k;
      }
      literal += arg[k];
    }
    args.push_back(literal);
  }
  return args;
}

TEST(DesktopEntryExec, QuotesWhatNeedsQuotingAndReadsBack) {
  const std::vector<std::string> programs = {
      "/opt/app/bin/quorvantelios",
      "/home/a b/My Apps/quorvantelios",
      "/tmp/we\"ird/$HOME/`id`/back\\slash/it's/100%/x",
      "/tmp/tab\there/new\nline",
      "/tmp/(paren)&amp;|pipe;semi<lt>gt~tilde*star?q#hash",
      "",
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program);
    auto value = de::exec_value(program, {"--hidden", "50%"});
    // A desktop entry is line-based, so a newline in the program must appear only in escaped form.
    EXPECT_EQ(value.find('\n'), std::string::npos);
    auto args = read_exec(value);
    ASSERT_TRUE(args.has_value()) << value;
    EXPECT_EQ(*args, (std::vector<std::string>{program, "--hidden", "50%"})) << value;
  }
}

TEST(DesktopEntryExec, ExactForms) {
  EXPECT_EQ(de::quote_exec_argument("/usr/bin/app"), "/usr/bin/app");
  EXPECT_EQ(de::quote_exec_argument("/a b"), "\"/a b\"");
  EXPECT_EQ(de::quote_exec_argument("a\\b"), "\"a\\\\b\"");
  EXPECT_EQ(de::quote_exec_argument("$x"), "\"\\$x\"");
  EXPECT_EQ(de::quote_exec_argument("50%"), "50%%");
  EXPECT_EQ(de::quote_exec_argument(""), "\"\"");
  // The backslash that quoting adds is itself escaped as a string value: four in the file.
  EXPECT_EQ(de::exec_value("a\\b", {}), "\"a\\\\\\\\b\"");
}

class FakeHost final : public plugins::PluginHost {
 public:
  explicit FakeHost(fs::path exe) : exe_(std::move(exe)) {}
  // The plugin must never reach the backend here; aborting makes any such use fail loudly.
  Backend& backend() override { std::abort(); }
  std::string package_name() const override { return "quorvantelios"; }
  std::string package_version() const override { return "0.1.28"; }
  std::string identifier() const override { return "com.quorvantelios.desktop"; }
  Result<fs::path> executable_path() const override { return exe_; }

 private:
  fs::path exe_;
};

class AutostartTest : public ::testing::Test {
 protected:
  acl::CommandOutcome call(acl::CommandPlugin& plugin, std::string_view command) {
    acl::Invocation inv{command, "{}", {}, "main", "main"};
    auto out = plugin.invoke(inv);
    EXPECT_TRUE(out.has_value());
    // invoke gives nullopt for an unknown command. value_or turns that into a rejected outcome, so
    // the test continues after the expectation fails.
    return out.value_or(acl::CommandOutcome::rejected("no such command"));
  }
  fs::path entry() const { return config_home_ / "autostart" / "quorvantelios.desktop"; }

  qv::testing::TempDir dir_;
  // Members are initialised in declaration order, so root_ and config_home_ can rely on dir_
  // already existing.
  const fs::path root_ = dir_.path();
  const fs::path config_home_ = root_ / "config home";
  qv::testing::ScopedEnv config_home_env_{"XDG_CONFIG_HOME", config_home_.c_str()};
  qv::testing::ScopedEnv home_env_{"HOME"};
};

TEST_F(AutostartTest, EnableWritesEntryDisableRemovesItQueryFollows) {
  // The folder name holds a space, quotes and "$1". Reading Exec back must still give this exact
  // path as the first argument.
  const fs::path exe = root_ / "My \"Apps\" $1" / "quorvantelios";
  FakeHost host(exe);
  auto plugin = make_autostart_plugin(LauncherKind::AppleScript, {"--hidden"});
  ASSERT_EQ(plugin->name(), "autostart");
  dynamic_cast<plugins::HostedPlugin&>(*plugin).attach(host);

  EXPECT_EQ(call(*plugin, "is_enabled"), acl::CommandOutcome::resolved("false"));
  EXPECT_EQ(call(*plugin, "enable"), acl::CommandOutcome::resolved("null"));
  ASSERT_TRUE(fs::is_regular_file(entry()));
  EXPECT_EQ(call(*plugin, "is_enabled"), acl::CommandOutcome::resolved("true"));

  std::ifstream in(entry());
  std::string line, exec;
  bool header = false;
  // Only the header line and the Exec= line matter. The last Exec= line wins.
  while (std::getline(in, line)) {
    if (line == "[Desktop Entry]") header = true;
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  }
  EXPECT_TRUE(header);
  auto args = read_exec(exec);
  ASSERT_TRUE(args.has_value()) << exec;
  EXPECT_EQ(*args, (std::vector<std::string>{exe.string(), "--hidden"}));

  EXPECT_EQ(call(*plugin, "enable"), acl::CommandOutcome::resolved("null"));  // again: same entry
  EXPECT_EQ(call(*plugin, "disable"), acl::CommandOutcome::resolved("null"));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(call(*plugin, "is_enabled"), acl::CommandOutcome::resolved("false"));
  EXPECT_EQ(call(*plugin, "disable"), acl::CommandOutcome::resolved("null"));  // nothing to remove
  // No ".tmp" file is left beside the entry after these writes and removals.
  EXPECT_FALSE(fs::exists(entry().string() + ".tmp"));
}

TEST_F(AutostartTest, FailuresAreReportedNotSwallowed) {
  FakeHost host("/opt/quorvantelios");
  auto plugin = make_autostart_plugin(LauncherKind::LaunchAgent, {"--hidden"});
  // Before attach there is no host, so enable is rejected rather than crashing.
  EXPECT_EQ(call(*plugin, "enable").ok, false);  // not attached
  dynamic_cast<plugins::HostedPlugin&>(*plugin).attach(host);
  // The autostart folder's place is taken by a file: enabling cannot succeed.
  fs::create_directories(config_home_);
  // A file named "autostart" blocks the folder, and the error text names it.
  std::ofstream(config_home_ / "autostart") << "not a folder";
  auto out = call(*plugin, "enable");
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.payload.find("autostart"), std::string::npos) << out.payload;
  // An unknown command is not handled at all: invoke returns nullopt rather than a rejection.
  EXPECT_EQ(plugin->invoke({"remove", "{}", {}, "main", "main"}), std::nullopt);
}

TEST_F(AutostartTest, DefaultsToHomeConfigWhenXdgIsUnsetOrRelative) {
  setenv("HOME", root_.c_str(), 1);
  // A relative XDG_CONFIG_HOME is ignored, so the entry goes under HOME/.config.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  FakeHost host("/opt/quorvantelios");
  auto plugin = make_autostart_plugin(LauncherKind::AppleScript, {"--hidden"});
  dynamic_cast<plugins::HostedPlugin&>(*plugin).attach(host);
  EXPECT_EQ(call(*plugin, "enable"), acl::CommandOutcome::resolved("null"));
  EXPECT_TRUE(fs::is_regular_file(root_ / ".config" / "autostart" / "quorvantelios.desktop"));
}

}  // namespace
}  // namespace qv::shell
