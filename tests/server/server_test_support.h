#pragma once
// Helpers of the server tests: staged install folders with fixture servers, and clean-up of the
// server slot so that no child outlives a test.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/tcp.h"
#include "server/server_process.h"
#include "support/eventually.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"

namespace qv::server::testing {

using namespace std::chrono_literals;
using qv::testing::eventually;
using qv::testing::free_ephemeral_port;
using qv::testing::read_file;
using qv::testing::TempDir;
using qv::testing::write_file;

inline const std::filesystem::path kNode = QV_TEST_NODE;
inline const std::filesystem::path kFixtures = QV_TEST_FIXTURES;

inline bool accepts_connections(std::uint16_t port) {
  return platform::tcp_connect("127.0.0.1:" + std::to_string(port)).ok();
}

// An install folder: <root>/app with optional server/server.js and bin/node.
class InstallDir {
 public:
  InstallDir() { std::filesystem::create_directories(app()); }
  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path app() const { return dir_ / "app"; }
  std::filesystem::path logs() const { return dir_ / "logs"; }

  void stage_server(const std::string& fixture, const std::filesystem::path& base) const {
    std::filesystem::create_directories(base / "server");
    std::filesystem::copy_file(kFixtures / fixture, base / "server" / "server.js");
  }
  void stage_server(const std::string& fixture) const { stage_server(fixture, app()); }
  void stage_runtime() const {
    std::filesystem::create_directories(app() / "bin");
    std::filesystem::create_symlink(kNode, app() / "bin" / "node");
  }

 private:
  TempDir dir_;
};

// Ends and releases whatever child a test left in SERVER_PROCESS, and waits for its end.
struct ServerSlotCleaner {
  ServerSlotCleaner() { clean(); }
  ~ServerSlotCleaner() { clean(); }
  static void clean() {
    std::optional<platform::ChildProcess> child;
    {
      auto slot = SERVER_PROCESS.lock();
      child.swap(*slot);
    }
    if (child) {
      (void)platform::kill_process(*child);
      (void)child->wait_for(10s);
    }
  }
};

// A child started by a test, ended when the test ends.
// Ends the child and everything it started (a server's listener may be its grandchild), also
// when the child itself has already ended.
struct OwnedChild {
  std::optional<platform::ChildProcess> child;
  ~OwnedChild() {
    if (child) (void)platform::stop_process(*child, 5s);
  }
};

}  // namespace qv::server::testing
