// What the window does with files, below its widgets: names from untrusted suggestions, partial
// files that take a free name without replacing anything, the print file's name, and the web
// data folders. Real files in a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/gtk/download_names.h"
#include "shell/gtk/downloads_folder.h"
#include "shell/gtk/partial_file.h"
#include "shell/gtk/print_destination.h"
#include "shell/gtk/web_data_folders.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv::shell::gtk {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_file;
using qv::testing::ScopedEnv;
using qv::testing::TempDir;
using qv::testing::write_file;

struct NameCase {
  const char* suggested;
  const char* saved;
};

TEST(DownloadNames, UntrustedSuggestionsBecomeOnePlainName) {
  const std::string long_stem(300, 'a');
  const NameCase cases[] = {
      {"invoice.pdf", "invoice.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\system.ini", "system.ini"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {"report.", "report"},
      {"a\x01"
       "b\x1f"
       "c\x7f.txt",
       "abc.txt"},
      {"line\nbreak.txt", "linebreak.txt"},
      // U+202E (right-to-left override) would show "invoice\u202Efdp.exe" as "invoiceexe.pdf".
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"zero\u200Bwidth.txt", "zerowidth.txt"},
      {"c1\u0085control.txt", "c1control.txt"},
      {"bad\xff\xfeutf8.txt", "bad\uFFFD\uFFFDutf8.txt"},
      {"Rechnung März.pdf", "Rechnung März.pdf"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(safe_file_name(c.suggested), c.saved) << "suggested: " << c.suggested;
  }
  const std::string cut = safe_file_name(long_stem + ".pdf");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
  // A cut never splits a character.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\u00e4";
  const std::string cut_wide = safe_file_name(wide);
  EXPECT_LE(cut_wide.size(), 200u);
  EXPECT_EQ(cut_wide.size() % 2, 0u);
}

TEST(DownloadNames, TitlesKeepTheirSlashesAsDashes) {
  EXPECT_EQ(file_name_from_title("Invoice 42/2026", ".pdf"), "Invoice 42-2026.pdf");
  EXPECT_EQ(file_name_from_title("a\\b", ".pdf"), "a-b.pdf");
  EXPECT_EQ(file_name_from_title("", ".pdf"), "page.pdf");
  EXPECT_EQ(file_name_from_title("..", ".pdf"), "page.pdf");
}

TEST(DownloadNames, NumbersGoBeforeTheExtension) {
  const struct {
    const char* name;
    unsigned n;
    const char* numbered;
  } cases[] = {
      {"invoice.pdf", 0, "invoice.pdf"},           {"invoice.pdf", 1, "invoice (1).pdf"},
      {"invoice.pdf", 12, "invoice (12).pdf"},     {"README", 2, "README (2)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.numbered);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PartialFile, IsHiddenExclusiveAndPrivate) {
  TempDir dir;
  auto first = reserve_partial_file(dir.path(), "invoice.pdf");
  auto second = reserve_partial_file(dir.path(), "invoice.pdf");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir.path());
  const std::string name = first->filename();
  EXPECT_EQ(name.rfind(".invoice.pdf.", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".part");
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
}

TEST(PartialFile, TakesTheFirstFreeNameAndReplacesNothing) {
  TempDir dir;
  write_file(dir / "invoice.pdf", "old");
  write_file(dir / "invoice (1).pdf", "older");
  // A dangling link holds its name too.
  fs::create_symlink(dir / "gone", dir / "invoice (2).pdf");
  auto partial = reserve_partial_file(dir.path(), "invoice.pdf");
  ASSERT_TRUE(partial);
  write_file(*partial, "new");
  auto saved = move_to_free_name(*partial, dir.path(), "invoice.pdf");
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(*saved, dir / "invoice (3).pdf");
  EXPECT_EQ(read_file(*saved), "new");
  EXPECT_EQ(read_file(dir / "invoice.pdf"), "old");
  EXPECT_EQ(read_file(dir / "invoice (1).pdf"), "older");
  EXPECT_TRUE(fs::is_symlink(dir / "invoice (2).pdf"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"invoice (1).pdf", "invoice (2).pdf",
                                                            "invoice (3).pdf", "invoice.pdf"}));
}

TEST(PartialFile, AFailedMoveLeavesThePartialFileForItsOwnerToRemove) {
  TempDir dir;
  auto partial = reserve_partial_file(dir.path(), "a.txt");
  ASSERT_TRUE(partial);
  auto saved = move_to_free_name(*partial, dir / "no-such-folder", "a.txt");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("no-such-folder"), std::string::npos);
  EXPECT_TRUE(fs::exists(*partial));
  EXPECT_FALSE(reserve_partial_file(dir / "no-such-folder", "a.txt"));
}

TEST(DownloadsFolder, TheDesktopsNamedFolderElseDownloadsInTheHomeFolder) {
  TempDir home;
  const fs::path own = home.path() / "Dl";
  fs::create_directories(own);
  const std::string home_slash = home.path().string() + "/";
  const std::string home_dot = home.path().string() + "/.";
  const struct {
    const char* named;
    fs::path expected;
  } cases[] = {
      {nullptr, home.path() / "Downloads"},              // nothing named
      {"Downloads", home.path() / "Downloads"},          // not absolute: not a folder we can trust
      {home.path().c_str(), home.path() / "Downloads"},  // the home folder means "none"
      {home_slash.c_str(), home.path() / "Downloads"},
      {home_dot.c_str(), home.path() / "Downloads"},
      {own.c_str(), own},
      {"/srv/shared/downloads", "/srv/shared/downloads"},  // named, not there yet: made later
  };
  for (const auto& c : cases) {
    EXPECT_EQ(downloads_folder_of(c.named, home.path()), c.expected)
        << (c.named ? c.named : "(none)");
  }
}

TEST(PrintDestination, APdfNamedAfterThePageUnderAFreeName) {
  TempDir dir;
  EXPECT_EQ(print_file_for(dir.path(), "Invoice 42/2026"), dir / "Invoice 42-2026.pdf");
  write_file(dir / "Invoice 42-2026.pdf", "printed before");
  EXPECT_EQ(print_file_for(dir.path(), "Invoice 42/2026"), dir / "Invoice 42-2026 (1).pdf");
}

TEST(WebDataFolders, BelowTheDataAndCacheBasesLikeTheLogs) {
  TempDir dir;
  {
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").c_str());
    auto folders = web_data_folders("com.example.app");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->data, dir / "data" / "com.example.app");
    EXPECT_EQ(folders->cache, dir / "cache" / "com.example.app");
    EXPECT_EQ(cookie_file(*folders), dir / "data" / "com.example.app" / "cookies.sqlite");
  }
  {
    // Relative values are not the base-directory rules' own: never the working folder.
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv cache("XDG_CACHE_HOME", "");
    auto folders = web_data_folders("com.example.app");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->data, dir / ".local" / "share" / "com.example.app");
    EXPECT_EQ(folders->cache, dir / ".cache" / "com.example.app");
  }
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
    EXPECT_FALSE(web_data_folders(bad)) << bad;
  }
}

TEST(WebDataFolders, PersistentManagerMakesPrivateFoldersAndKeepsCookiesOnDisk) {
  TempDir dir;
  const WebDataFolders folders{dir / "data" / "app", dir / "cache" / "app"};
  auto manager = persistent_data_manager(folders);
  ASSERT_TRUE(manager) << manager.error().message;
  EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(manager->get()));
  EXPECT_EQ(std::string(webkit_website_data_manager_get_base_data_directory(manager->get())),
            folders.data.string());
  EXPECT_EQ(std::string(webkit_website_data_manager_get_base_cache_directory(manager->get())),
            folders.cache.string());
  for (const fs::path& folder : {folders.data, folders.cache}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(ephemeral_data_manager().get()));
}

TEST(WebDataFolders, TheApplicationsManagerIsEphemeralOnlyWhenItsFoldersCannotBeHad) {
  TempDir dir;
  write_file(dir / "a-file", "not a folder");
  ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").c_str());
  {
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    auto kept = data_manager_for("com.example.app");
    EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(kept.get()));
    EXPECT_TRUE(fs::is_directory(dir / "data" / "com.example.app"));
    for (const char* none : {"", "..", "a/b"}) {
      EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(data_manager_for(none).get())) << none;
    }
  }
  // A data base that is a file: the pages still get a manager, which keeps nothing.
  ScopedEnv data("XDG_DATA_HOME", (dir / "a-file").c_str());
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(data_manager_for("com.example.app").get()));
}

}  // namespace
}  // namespace qv::shell::gtk
