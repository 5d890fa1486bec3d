// Where the claim lives on POSIX: the session's runtime folder, or a private folder in /tmp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/single_instance.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using qv::testing::ScopedEnv;
using qv::testing::TempDir;

// Every test here, and the probes they start, keep their locks and sockets in a runtime folder
// of this run's own.
class PrivateRuntimeFolder : public ::testing::Environment {
 public:
  // Runs once before any test. The folder is made owner-only (0700) before it is exported as
  // XDG_RUNTIME_DIR, so the claim code finds a runtime folder that only this user can reach.
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    ::chmod(dir_->path().c_str(), 0700);
    env_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", dir_->path().c_str());
  }
  void TearDown() override {
    // The variable is restored before the folder is deleted, so XDG_RUNTIME_DIR never names a
    // folder that is already gone.
    env_.reset();
    dir_.reset();
  }

 private:
  // Held through pointers so that both are built in SetUp, not when the environment object is
  // constructed during static initialization.
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedEnv> env_;
};
// The pointer is kept only so that the registration runs during static initialization, before the
// tests start. gtest takes ownership of the environment object.
const auto* const kRuntimeFolder = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeFolder);

// The pid keeps runs of this binary that overlap from sharing a claim. For example, pid 4242 and
// "runtime" give "qv-test-4242-runtime".
std::string unique_name(const std::string& what) {
  return "qv-test-" + std::to_string(::getpid()) + "-" + what;
}

// The fallback path these tests expect: the claim name plus the uid. For example, uid 1000 gives
// "/tmp/qv-test-4242-fallback-1000".
std::filesystem::path fallback_folder(const std::string& name) {
  return "/tmp/" + name + "-" + std::to_string(::getuid());
}

struct RemoveAfter {
  std::filesystem::path path;
  // Owner permissions are restored first, so remove_all can enter and delete the folder whatever
  // mode a test left on it. Errors go into ec, so the destructor never throws.
  ~RemoveAfter() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
};

TEST(SingleInstancePosix, TheLockAndSocketLieInTheRuntimeFolder) {
  const auto name = unique_name("runtime");
  auto claim = claim_or_hand_over(name, {"x"}, 1s);
  ASSERT_TRUE(claim) << io_error_text(claim.error());
  ASSERT_TRUE(std::holds_alternative<FirstInstance>(claim.value()));
  const std::filesystem::path runtime = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(std::filesystem::is_regular_file(runtime / (name + ".lock")));
  EXPECT_TRUE(std::filesystem::is_socket(runtime / (name + ".sock")));
  // A usable runtime folder must leave the /tmp fallback untouched.
  EXPECT_FALSE(std::filesystem::exists(fallback_folder(name)));
}

TEST(SingleInstancePosix, AStaleSocketFileIsReplaced) {
  const auto name = unique_name("stale");
  const std::filesystem::path runtime = std::getenv("XDG_RUNTIME_DIR");
  // A plain file sits where the socket belongs, with nothing listening behind it.
  qv::testing::write_file(runtime / (name + ".sock"), "left behind");
  auto claim = claim_or_hand_over(name, {"x"}, 1s);
  ASSERT_TRUE(claim) << io_error_text(claim.error());
  EXPECT_TRUE(std::holds_alternative<FirstInstance>(claim.value()));
  EXPECT_TRUE(std::filesystem::is_socket(runtime / (name + ".sock")));
}

TEST(SingleInstancePosix, WithoutARuntimeFolderAPrivateFolderInTmpIsUsed) {
  const auto name = unique_name("fallback");
  const RemoveAfter cleanup{fallback_folder(name)};
  // The cases are: unset, empty, relative and missing. The claim is destroyed at the end of each
  // pass, so later passes find the fallback folder already there and must accept it.
  for (const char* unusable :
       {static_cast<const char*>(nullptr), "", "relative/folder", "/no/such/folder"}) {
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", unusable);
    auto claim = claim_or_hand_over(name, {"x"}, 1s);
    ASSERT_TRUE(claim) << io_error_text(claim.error());
    EXPECT_TRUE(std::holds_alternative<FirstInstance>(claim.value()));
    struct stat st {};
    // lstat rather than stat, so a link would not pass as a folder.
    ASSERT_EQ(::lstat(fallback_folder(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }
}

TEST(SingleInstancePosix, AFallbackFolderOthersCouldWriteToIsRefused) {
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
  const auto name = unique_name("open");
  const auto folder = fallback_folder(name);
  const RemoveAfter cleanup{folder};
  for (const mode_t mode : {0777, 0770, 0701}) {
    std::filesystem::remove_all(folder);
    // The folder is made 0700 and then chmod'ed, because the umask filters mkdir's mode but not
    // chmod's. Every mode tried gives group or others at least one bit.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    auto claim = claim_or_hand_over(name, {"x"}, 1s);
    ASSERT_FALSE(claim) << "mode " << mode;
    EXPECT_NE(io_error_text(claim.error()).find("only this user"), std::string::npos);
  }
  // A link in its place is refused too, wherever it points.
  std::filesystem::remove_all(folder);
  TempDir elsewhere;
  // The link points at a private folder of this user, and the claim is still refused.
  std::filesystem::create_directory_symlink(elsewhere.path(), folder);
  EXPECT_FALSE(claim_or_hand_over(name, {"x"}, 1s));
}

}  // namespace
}  // namespace qv::platform
