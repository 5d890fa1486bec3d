// Launching the fixture server from staged install folders, with real processes and files.
#include "server/server_launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "server/port_cleanup.h"
#include "server/server_port.h"
#include "server_test_support.h"
#include "support/scoped_env.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;
using qv::testing::ScopedEnv;
using Paths = std::vector<std::filesystem::path>;

// Locks the shared SERVER_PROCESS slot and reports whether a child is stored; the guard holds the
// lock until the function returns.
bool slot_holds_child() {
  auto slot = SERVER_PROCESS.lock();
  return slot->has_value();
}

// Gives the stored child's process id, or 0 for an empty slot, which the tests read as no child.
std::int64_t slot_child_id() {
  auto slot = SERVER_PROCESS.lock();
  return slot->has_value() ? (*slot)->id() : 0;
}

// Looks through this process's open descriptors under /proc/self/fd for one whose link names path.
// A link that cannot be read gives an empty path through ec, so it never matches.
bool launcher_holds_file(const std::filesystem::path& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == path) return true;
  }
  return false;
}

// Polls for the report that the fixture server writes into its folder and parses it, or gives null
// when it never appears within eventually's limit.
nlohmann::json wait_for_report(const std::filesystem::path& server_dir) {
  const auto path = server_dir / "report.json";
  if (!eventually([&] { return std::filesystem::exists(path); })) return nullptr;
  return nlohmann::json::parse(read_file(path));
}

// On the real port: the child must see PORT=3000. Serialised with every other user of the port,
// and skipped when something this test did not start holds it.
TEST(LaunchServerPort3000, StartsTheFoundServerWithItsArgumentFolderStreamsAndEnvironment) {
  // The test is skipped rather than failed when the port already accepts connections, since this
  // test did not start that holder.
  if (accepts_connections(SERVER_PORT)) GTEST_SKIP() << "port 3000 is held by another program";
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("report_server.js");
  install.stage_runtime();
  // PORT is set to 8080 here, yet the report expects "3000": the launch puts its own port over the
  // inherited one. The lowercase "port" is a different name and passes through unchanged, like
  // QV_FIXTURE_INHERITED.
  ScopedEnv port("PORT", "8080");
  ScopedEnv port_lower("port", "lower");
  ScopedEnv inherited("QV_FIXTURE_INHERITED", "kept");
  // An earlier run's stdout is written here, and it must not remain in the fresh log checked
  // below.
  write_file(install.logs() / "server-stdout.log", "earlier run\n");

  auto launched = launch_server(install.app(), install.logs());
  ASSERT_TRUE(launched) << "launch failed: " << launched.error().index();
  ASSERT_TRUE(slot_holds_child());

  const auto report = wait_for_report(install.app() / "server");
  ASSERT_FALSE(report.is_null()) << read_file(install.logs() / "server-stderr.log");
  // With a runtime staged, argv0 is the shipped app/bin/node and the script is
  // app/server/server.js, started with no arguments in the server folder.
  EXPECT_EQ(report["argv0"], (install.app() / "bin" / "node").string());
  EXPECT_EQ(report["script"], (install.app() / "server" / "server.js").string());
  EXPECT_EQ(report["args"], nlohmann::json::array());
  EXPECT_EQ(report["cwd"], (install.app() / "server").string());
  EXPECT_EQ(report["port"], "3000");
  EXPECT_EQ(report["portLower"], "lower");
  EXPECT_EQ(report["hostname"], "127.0.0.1");
  EXPECT_EQ(report["nodeEnv"], "production");
  EXPECT_EQ(report["inherited"], "kept");
  EXPECT_EQ(report["stdinBytes"], 0);  // the null device: end of input at once

  // The server comes up on SERVER_PORT, and each stream reaches its own log; the stdout log holds
  // only this run's line.
  ASSERT_TRUE(eventually([] { return accepts_connections(SERVER_PORT); }));
  EXPECT_TRUE(eventually([&] {
    return read_file(install.logs() / "server-stdout.log") == "fixture stdout\n" &&
           read_file(install.logs() / "server-stderr.log") == "fixture stderr\n";
  }));
  // After the spawn, the launcher keeps no descriptor open on either log.
  EXPECT_FALSE(launcher_holds_file(install.logs() / "server-stdout.log"));
  EXPECT_FALSE(launcher_holds_file(install.logs() / "server-stderr.log"));
}

TEST(LaunchServer, StoresTheChildAndReleasesAnEarlierOneWithoutEndingIt) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("silent_server.js");
  install.stage_runtime();
  ASSERT_TRUE(launch_server_on_port(install.app(), install.logs(), free_ephemeral_port()));
  const std::int64_t first = slot_child_id();
  ASSERT_NE(first, 0);
  // A second launch replaces the stored child with a new one. Kill with signal 0 only checks that
  // the first process still exists, so it was let go, not ended.
  ASSERT_TRUE(launch_server_on_port(install.app(), install.logs(), free_ephemeral_port()));
  const std::int64_t second = slot_child_id();
  EXPECT_NE(second, first);
  EXPECT_EQ(::kill(static_cast<pid_t>(first), 0), 0) << "the released child was ended";
  ::kill(static_cast<pid_t>(first), SIGKILL);
  // Nothing tracks the released child any more, so the test ends it itself and waits for its /proc
  // entry to go.
  EXPECT_TRUE(
      eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(first)); }));
}

TEST(LaunchServer, ServerMissingListsEveryScriptPathAndTouchesNoLogs) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  write_file(install.logs() / "server-stdout.log", "earlier run\n");
  auto launched = launch_server_on_port(install.app(), install.logs(), free_ephemeral_port());
  ASSERT_FALSE(launched);
  const auto* missing = std::get_if<ServerMissing>(&launched.error());
  ASSERT_NE(missing, nullptr);
  const auto exe_dir = platform::current_exe_path().value().parent_path();
  // Without a staged script, the error lists every path tried, in candidate order: the app folder,
  // its resources, then the executable's folder and its resources.
  EXPECT_EQ(missing->searched, (Paths{install.app() / "server" / "server.js",
                                      install.app() / "resources" / "server" / "server.js",
                                      exe_dir / "server" / "server.js",
                                      exe_dir / "resources" / "server" / "server.js"}));
  // The search fails before any log is touched: the old stdout log stays and no stderr log is
  // made.
  EXPECT_EQ(read_file(install.logs() / "server-stdout.log"), "earlier run\n");
  EXPECT_FALSE(std::filesystem::exists(install.logs() / "server-stderr.log"));
  EXPECT_FALSE(slot_holds_child());
}

TEST(LaunchServer, NoRuntimeAndNoNodeOnPathIsSpawnFailedWithTwoEmptyLogs) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("silent_server.js");
  write_file(install.logs() / "server-stdout.log", "earlier run\n");
  write_file(install.logs() / "server-stderr.log", "earlier run\n");
  const auto empty_bin = install.root() / "empty-bin";
  std::filesystem::create_directories(empty_bin);
  // PATH holds only an empty folder and no runtime is staged, so no node can be found.
  ScopedEnv path("PATH", empty_bin.c_str());
  auto launched = launch_server_on_port(install.app(), install.logs(), free_ephemeral_port());
  ASSERT_FALSE(launched);
  const auto* failed = std::get_if<SpawnFailed>(&launched.error());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error, "program not found");
  // Both logs exist and are empty, so they were opened, and their earlier text removed, before the
  // spawn failed.
  EXPECT_EQ(read_file(install.logs() / "server-stdout.log"), "");
  EXPECT_EQ(read_file(install.logs() / "server-stderr.log"), "");
  EXPECT_FALSE(slot_holds_child());
}

TEST(LaunchServer, BareNodeIsFoundOnPathWhenNoRuntimeIsShipped) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("report_server.js");
  const std::string node_dir = kNode.parent_path().string();
  ScopedEnv path("PATH", node_dir.c_str());
  ASSERT_TRUE(launch_server_on_port(install.app(), install.logs(), free_ephemeral_port()));
  const auto report = wait_for_report(install.app() / "server");
  ASSERT_FALSE(report.is_null());
  // With no shipped runtime, the bare name node is run and found on PATH.
  EXPECT_EQ(report["argv0"], "node");
}

TEST(LaunchServer, ALogFolderThatIsAFileIsLogsUnwritable) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("silent_server.js");
  install.stage_runtime();
  // The log folder path is a file, so no log can be made in it, and the OS error text is carried
  // in the error.
  write_file(install.logs(), "a file, not a folder");
  auto launched = launch_server_on_port(install.app(), install.logs(), free_ephemeral_port());
  ASSERT_FALSE(launched);
  const auto* unwritable = std::get_if<LogsUnwritable>(&launched.error());
  ASSERT_NE(unwritable, nullptr);
  EXPECT_EQ(unwritable->error, "Not a directory (os error 20)");
  EXPECT_FALSE(slot_holds_child());
}

TEST(LaunchServer, ARelativeResourceFolderStillNamesTheScriptInTheChildsFolder) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("report_server.js");
  install.stage_runtime();
  const auto old_dir = std::filesystem::current_path();
  // The process's current folder is the app folder only for the launch and is put back at once, so
  // the resource folder "." is read against it.
  std::filesystem::current_path(install.app());
  const std::uint16_t port = free_ephemeral_port();
  auto launched = launch_server_on_port(".", install.logs(), port);
  std::filesystem::current_path(old_dir);
  ASSERT_TRUE(launched);
  const auto report = wait_for_report(install.app() / "server");
  ASSERT_FALSE(report.is_null()) << read_file(install.logs() / "server-stderr.log");
  // The child runs in the server folder, where "." would name something else; the report and the
  // open port show that the script was still found and run.
  EXPECT_EQ(report["cwd"], (install.app() / "server").string());
  EXPECT_TRUE(eventually([&] { return accepts_connections(port); }));
}

TEST(LaunchServer, APoisonedSlotEndsTheCallerAndLeavesTheChildUntracked) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("report_server.js");
  install.stage_runtime();
  // Poison the slot the way a failing holder would.
  try {
    // Locking the slot and throwing while the guard is alive leaves SERVER_PROCESS poisoned.
    auto slot = SERVER_PROCESS.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(SERVER_PROCESS.is_poisoned());
  const std::uint16_t port = free_ephemeral_port();
  // The launch throws ServerSlotPoisoned and stores nothing, yet the child it spawned keeps
  // running.
  EXPECT_THROW((void)launch_server_on_port(install.app(), install.logs(), port),
               ServerSlotPoisoned);
  EXPECT_FALSE(slot_holds_child());
  // The child runs on; this test started it, so it ends it through the port clean-up.
  ASSERT_TRUE(eventually([&] { return accepts_connections(port); }));
  free_port(port);
  EXPECT_TRUE(eventually([&] { return !accepts_connections(port); }));
  // The poison is cleared last, so later tests in this process find the slot usable.
  SERVER_PROCESS.clear_poison();
}

}  // namespace
}  // namespace qv::server

namespace qv::server {
namespace {

using namespace qv::server::testing;

// Each start keeps the logs of the one before under their ".previous" names, one generation.
TEST(LaunchServer, KeepsThePreviousStartsLogsAcrossTwoStarts) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  // This fixture ends at once with a "Cannot find module" error on stderr, so each start leaves a
  // known stderr log and an empty stdout log.
  install.stage_server("exits_at_once.js");
  install.stage_runtime();
  write_file(install.logs() / "server-stdout.previous.log", "two starts ago\n");
  write_file(install.logs() / "server-stderr.previous.log", "two starts ago\n");

  auto first = launch_server_on_port(install.app(), install.logs(), free_ephemeral_port());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first.value().wait_for(20s));
  const std::string first_err = read_file(install.logs() / "server-stderr.log");
  ASSERT_NE(first_err.find("Cannot find module"), std::string::npos) << first_err;

  auto second = launch_server_on_port(install.app(), install.logs(), free_ephemeral_port());
  ASSERT_TRUE(second);
  // The second start moved the first start's logs to the .previous names, over the "two starts
  // ago" text, so only one generation is kept.
  EXPECT_EQ(read_file(install.logs() / "server-stderr.previous.log"), first_err);
  EXPECT_EQ(read_file(install.logs() / "server-stdout.previous.log"), "");
  ASSERT_TRUE(second.value().wait_for(20s));
  EXPECT_EQ(read_file(install.logs() / "server-stderr.log"), first_err);  // its own, again
  // The kept copies are named like server-stdout.previous.log, never with .previous after .log.
  EXPECT_FALSE(std::filesystem::exists(install.logs() / "server-stdout.log.previous"));
}

TEST(LaunchServer, AStartWithoutEarlierLogsLeavesTheOlderGenerationAlone) {
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("silent_server.js");
  install.stage_runtime();
  write_file(install.logs() / "server-stderr.previous.log", "kept\n");
  ASSERT_TRUE(launch_server_on_port(install.app(), install.logs(), free_ephemeral_port()));
  // With no current stderr log to move, the existing .previous file keeps its text.
  EXPECT_EQ(read_file(install.logs() / "server-stderr.previous.log"), "kept\n");
}

// A log folder on a file system that cannot be written: the fault of the step that failed.
// Run by the test "server.read_only_log_folder", which mounts a read-only file system at
// $QV_TEST_READ_ONLY_DIR in a mount namespace of its own.
TEST(LaunchServerReadOnly, ReportsTheStepThatFailed) {
  const char* read_only = std::getenv("QV_TEST_READ_ONLY_DIR");
  if (read_only == nullptr) GTEST_SKIP() << "needs a read-only folder (QV_TEST_READ_ONLY_DIR)";
  ServerSlotCleaner cleaner;
  InstallDir install;
  install.stage_server("silent_server.js");
  install.stage_runtime();
  const std::filesystem::path folder(read_only);
  // A missing folder that cannot be made, and an existing one where no file can be made.
  for (const auto& log_dir : {folder / "logs" / "deeper", folder}) {
    // Two folders are tried: one that would have to be created and the existing read-only folder.
    // Each fails as LogsUnwritable with the OS text for a read-only file system, and neither
    // stores a child.
    auto launched = launch_server_on_port(install.app(), log_dir, free_ephemeral_port());
    ASSERT_FALSE(launched) << log_dir;
    const auto* unwritable = std::get_if<LogsUnwritable>(&launched.error());
    ASSERT_NE(unwritable, nullptr) << log_dir;
    EXPECT_EQ(unwritable->error, "Read-only file system (os error 30)") << log_dir;
    EXPECT_FALSE(slot_holds_child());
  }
}

}  // namespace
}  // namespace qv::server
