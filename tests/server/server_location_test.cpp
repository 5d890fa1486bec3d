// The search for the server script and the runtime in real folders.
#include "server/server_location.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "server_test_support.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;
using Paths = std::vector<std::filesystem::path>;
using ExePath = Result<std::filesystem::path, platform::IoError>;

// The resource folder and its resources come first, then the executable's folder and its
// resources, with duplicates kept. If the executable path fails, is empty or is "/", only the
// first two remain.
TEST(CandidateBaseDirs, ResourceFolderThenExecutableFolderEachWithResources) {
  EXPECT_EQ(candidate_base_dirs("/opt/q", ExePath(std::filesystem::path("/usr/lib/q/launcher"))),
            (Paths{"/opt/q", "/opt/q/resources", "/usr/lib/q", "/usr/lib/q/resources"}));
  // The same folder twice is probed twice.
  EXPECT_EQ(candidate_base_dirs("/opt/q", ExePath(std::filesystem::path("/opt/q/launcher"))),
            (Paths{"/opt/q", "/opt/q/resources", "/opt/q", "/opt/q/resources"}));
  // A relative resource folder stays relative, joined as "./resources", and "/launcher" gives the
  // root as the executable's folder.
  EXPECT_EQ(candidate_base_dirs(".", ExePath(std::filesystem::path("/launcher"))),
            (Paths{".", "./resources", "/", "/resources"}));
  EXPECT_EQ(candidate_base_dirs("/opt/q", ExePath(Unexpected{platform::IoError::from_os(2)})),
            (Paths{"/opt/q", "/opt/q/resources"}));
  for (const char* no_parent : {"", "/"}) {
    SCOPED_TRACE(no_parent);
    EXPECT_EQ(candidate_base_dirs("/opt/q", ExePath(std::filesystem::path(no_parent))),
              (Paths{"/opt/q", "/opt/q/resources"}));
  }
  const auto exe = platform::current_exe_path().value();
  // With no path given, the running test binary's own path is used.
  EXPECT_EQ(candidate_base_dirs("/opt/q"), (Paths{"/opt/q", "/opt/q/resources", exe.parent_path(),
                                                  exe.parent_path() / "resources"}));
}

TEST(FindServerScript, FirstCandidateWhereTheScriptExistsWins) {
  InstallDir install;
  const auto a = install.root() / "a";
  const auto b = install.root() / "b";
  const Paths candidates{a, a / "resources", b, b / "resources"};
  // Nothing is staged yet, so no candidate has the script.
  EXPECT_EQ(find_server_script(candidates), std::nullopt);

  // Staging the later candidates first shows that candidate order decides which script is found,
  // not which copy was made first.
  install.stage_server("silent_server.js", b);
  EXPECT_EQ(find_server_script(candidates), b / "server" / "server.js");
  install.stage_server("silent_server.js", a / "resources");
  EXPECT_EQ(find_server_script(candidates), a / "resources" / "server" / "server.js");
  install.stage_server("silent_server.js", a);
  EXPECT_EQ(find_server_script(candidates), a / "server" / "server.js");
}

TEST(FindNodeRuntime, AFolderOfThatNameCounts) {
  InstallDir install;
  const auto a = install.root() / "a";
  const Paths candidates{a, a / "resources"};
  EXPECT_EQ(find_node_runtime(candidates), std::nullopt);
  const auto runtime = a / "resources" / "bin" / platform::node_runtime_file_name();
  // A directory, not a file, is made under the runtime's name, and it is still found: the search
  // only checks that the path exists.
  std::filesystem::create_directories(runtime);
  EXPECT_EQ(find_node_runtime(candidates), runtime);
  // The same holds for the script, and candidate a comes before a/resources.
  std::filesystem::create_directories(a / "server" / "server.js");
  EXPECT_EQ(find_server_script(candidates), a / "server" / "server.js");
}

TEST(ListServerScriptPaths, OnePathPerCandidateInOrder) {
  EXPECT_EQ(list_server_script_paths(Paths{"/x", "/x/resources"}),
            (Paths{"/x/server/server.js", "/x/resources/server/server.js"}));
  // An empty list of candidates gives no paths.
  EXPECT_TRUE(list_server_script_paths(Paths{}).empty());
}

}  // namespace
}  // namespace qv::server
