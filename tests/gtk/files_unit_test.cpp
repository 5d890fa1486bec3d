// What the window does with files, below its widgets: names from untrusted suggestions, partial
// files that take a free name without replacing anything, the print file's name, and the web
// data folders and the check of the cookie file. Real files in a temporary folder.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/cookie_store_check.h"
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

// Each case pairs a suggested name, as a page or server might give it, with the exact name that
// safe_file_name must return for it.
struct NameCase {
  const char* suggested;
  const char* saved;
};

TEST(DownloadNames, UntrustedSuggestionsBecomeOnePlainName) {
  // A stem of 300 bytes plus ".pdf" makes a 304-byte name, over the 200-byte limit checked below,
  // so the cut has to take bytes from the stem while the extension survives.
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
  // The suggested name goes into the failure message, so a failing entry of the table can be told
  // from the others.
  for (const NameCase& c : cases) {
    EXPECT_EQ(safe_file_name(c.suggested), c.saved) << "suggested: " << c.suggested;
  }
  // 304 bytes go in; what comes out must be at most 200 bytes and still end in ".pdf", so the
  // shortening falls inside the stem.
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

// Slashes and backslashes in a title become dashes rather than folder separators, and a title that
// is empty or ".." falls back to the stem "page" with the given extension.
TEST(DownloadNames, TitlesKeepTheirSlashesAsDashes) {
  EXPECT_EQ(file_name_from_title("Invoice 42/2026", ".pdf"), "Invoice 42-2026.pdf");
  EXPECT_EQ(file_name_from_title("a\\b", ".pdf"), "a-b.pdf");
  EXPECT_EQ(file_name_from_title("", ".pdf"), "page.pdf");
  EXPECT_EQ(file_name_from_title("..", ".pdf"), "page.pdf");
}

// Only the last extension is split off, so "archive.tar.gz" numbered 1 gives "archive.tar (1).gz",
// and the number 0 leaves the name as it is.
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

// The names are sorted because directory_iterator gives entries in no set order, and the tests
// compare whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Two reservations of the same name must give two distinct paths in the same folder: a hidden name
// that starts with "." plus the target name plus ".", ends in ".part", is empty and has mode 0600.
TEST(PartialFile, IsHiddenExclusiveAndPrivate) {
  TempDir dir;
  auto first = reserve_partial_file(dir.path(), "invoice.pdf");
  auto second = reserve_partial_file(dir.path(), "invoice.pdf");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir.path());
  const std::string name = first->filename();
  // rfind with position 0 only looks for the prefix at the start, so a result of 0 means the name
  // starts with ".invoice.pdf.".
  EXPECT_EQ(name.rfind(".invoice.pdf.", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".part");
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  // The mask 0777 keeps only the permission bits of st_mode, dropping the file-type bits.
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
  // "invoice.pdf", "(1)" and "(2)" are all taken, so "(3)" is the first free number.
  EXPECT_EQ(*saved, dir / "invoice (3).pdf");
  EXPECT_EQ(read_file(*saved), "new");
  EXPECT_EQ(read_file(dir / "invoice.pdf"), "old");
  EXPECT_EQ(read_file(dir / "invoice (1).pdf"), "older");
  EXPECT_TRUE(fs::is_symlink(dir / "invoice (2).pdf"));
  // Exactly four names remain, so the hidden partial file was renamed away rather than copied, and
  // nothing was overwritten.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"invoice (1).pdf", "invoice (2).pdf",
                                                            "invoice (3).pdf", "invoice.pdf"}));
}

TEST(PartialFile, AFailedMoveLeavesThePartialFileForItsOwnerToRemove) {
  TempDir dir;
  auto partial = reserve_partial_file(dir.path(), "a.txt");
  ASSERT_TRUE(partial);
  // The destination folder does not exist, so the move must fail with an error that names that
  // folder while the partial file stays where it was.
  auto saved = move_to_free_name(*partial, dir / "no-such-folder", "a.txt");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("no-such-folder"), std::string::npos);
  EXPECT_TRUE(fs::exists(*partial));
  // Reserving inside the missing folder gives no path either.
  EXPECT_FALSE(reserve_partial_file(dir / "no-such-folder", "a.txt"));
}

TEST(DownloadsFolder, TheDesktopsNamedFolderElseDownloadsInTheHomeFolder) {
  TempDir home;
  const fs::path own = home.path() / "Dl";
  fs::create_directories(own);
  // The home folder with a trailing "/" or "/." is still the home folder itself, and like the bare
  // home path it counts as no named folder.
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
  // named may be nullptr, which cannot be streamed into the failure message, so "(none)" is
  // printed in its place.
  for (const auto& c : cases) {
    EXPECT_EQ(downloads_folder_of(c.named, home.path()), c.expected)
        << (c.named ? c.named : "(none)");
  }
}

TEST(PrintDestination, APdfNamedAfterThePageUnderAFreeName) {
  TempDir dir;
  // The slash in the page title becomes a dash, and the print file gets the ".pdf" extension in
  // the given folder.
  EXPECT_EQ(print_file_for(dir.path(), "Invoice 42/2026"), dir / "Invoice 42-2026.pdf");
  write_file(dir / "Invoice 42-2026.pdf", "printed before");
  // The first name now exists, so the next print file takes the number 1 before its extension.
  EXPECT_EQ(print_file_for(dir.path(), "Invoice 42/2026"), dir / "Invoice 42-2026 (1).pdf");
}

TEST(WebDataFolders, BelowTheDataAndCacheBasesLikeTheLogs) {
  TempDir dir;
  {
    // The ScopedEnv objects of each braced block end with that block, so the two settings of the
    // base variables never overlap.
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").c_str());
    auto folders = web_data_folders("com.example.app");
    ASSERT_TRUE(folders);
    // The application id becomes a single folder below each base, and the cookie file lies
    // directly inside the data folder.
    EXPECT_EQ(folders->data, dir / "data" / "com.example.app");
    EXPECT_EQ(folders->cache, dir / "cache" / "com.example.app");
    EXPECT_EQ(cookie_file(*folders), dir / "data" / "com.example.app" / "cookies.sqlite");
  }
  {
    // Relative values are not the base-directory rules' own: never the working folder.
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    // An empty XDG_CACHE_HOME, like the relative XDG_DATA_HOME above, falls back to the defaults
    // under HOME: ".local/share" for data and ".cache" for the cache.
    ScopedEnv cache("XDG_CACHE_HOME", "");
    auto folders = web_data_folders("com.example.app");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->data, dir / ".local" / "share" / "com.example.app");
    EXPECT_EQ(folders->cache, dir / ".cache" / "com.example.app");
  }
  // An id that is empty, a dot segment, or has a slash in it gives no folders at all.
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
    EXPECT_FALSE(web_data_folders(bad)) << bad;
  }
}

TEST(WebDataFolders, PersistentManagerMakesPrivateFoldersAndKeepsCookiesOnDisk) {
  TempDir dir;
  // Neither folder exists yet; the manager has to create both, and the loop below checks that each
  // has mode 0700.
  const WebDataFolders folders{dir / "data" / "app", dir / "cache" / "app"};
  auto manager = persistent_data_manager(folders);
  ASSERT_TRUE(manager) << manager.error().message;
  // A manager with folders keeps its data on disk, so it is not ephemeral, and its base folders
  // are exactly the two given.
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
  // For contrast, the manager without folders reports itself as ephemeral.
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(ephemeral_data_manager().get()));
}

TEST(WebDataFolders, TheApplicationsManagerIsEphemeralOnlyWhenItsFoldersCannotBeHad) {
  TempDir dir;
  write_file(dir / "a-file", "not a folder");
  // The cache base stays valid for the whole test; only the data base changes between the two
  // parts.
  ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").c_str());
  {
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
    auto kept = data_manager_for("com.example.app");
    EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(kept.get()));
    // Getting the application's manager creates its data folder below XDG_DATA_HOME.
    EXPECT_TRUE(fs::is_directory(dir / "data" / "com.example.app"));
    // Ids that web_data_folders refuses still get a manager, an ephemeral one.
    for (const char* none : {"", "..", "a/b"}) {
      EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(data_manager_for(none).get())) << none;
    }
  }
  // A data base that is a file: the pages still get a manager, which keeps nothing.
  ScopedEnv data("XDG_DATA_HOME", (dir / "a-file").c_str());
  // XDG_DATA_HOME names a regular file, so no folder can be made below it and the manager falls
  // back to an ephemeral one.
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(data_manager_for("com.example.app").get()));
}

// A cookie file as the engine writes it: its table and `rows` cookies, on several pages.
void write_cookie_database(const fs::path& file, int rows) {
  sqlite3* db = nullptr;
  // ASSERT_EQ in this void helper returns only from the helper, not from the calling test.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // All inserts run inside one transaction, so the file is written once at COMMIT.
  std::string sql =
      "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT);"
      "BEGIN;";
  for (int i = 0; i < rows; ++i) {
    // Every row holds a 200-byte value, so 200 rows take roughly 44 KB, which spreads the table
    // over about ten 4096-byte pages; the damaged-pages case below needs that many pages.
    sql += "INSERT INTO moz_cookies (name, value, host) VALUES ('login" + std::to_string(i) +
           "', '" + std::string(200, 'v') + "', '127.0.0.1');";
  }
  sql += "COMMIT;";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Overwrites the bytes at `offset` of `file` with garbage.
void scribble(const fs::path& file, std::streamoff offset, std::size_t count) {
  // Opening for both reading and writing leaves the file's length and the bytes around the
  // scribble untouched.
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  const std::string garbage(count, '\x5a');
  f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// `make` builds the file (or leaves it absent) at the given path; `set_aside` says whether the
// check must move it away.
struct CookieFileCase {
  const char* what;
  std::function<void(const fs::path& file)> make;
  bool set_aside;
};

TEST(CookieFileCheck, OnlyABrokenFileIsMovedAsideWithItsJournal) {
  const CookieFileCase cases[] = {
      {"no file", [](const fs::path&) {}, false},
      {"a sound database", [](const fs::path& f) { write_cookie_database(f, 3); }, false},
      {"an empty file (an empty database)", [](const fs::path& f) { write_file(f, ""); }, false},
      {"not a database", [](const fs::path& f) { write_file(f, "this is not a database\n"); },
       true},
      {"a database whose header is scribbled over",
       [](const fs::path& f) {
         // A three-row database is first written whole so that only the scribble makes it broken.
         write_cookie_database(f, 3);
         // The first 16 bytes of an SQLite file are its header's magic string, so overwriting them
         // makes the file unrecognisable.
         scribble(f, 0, 16);
       },
       true},
      {"a database with damaged pages",
       [](const fs::path& f) {
         write_cookie_database(f, 200);
         // With 4096-byte pages, offset 4104 lies in the second page; the header stays intact
         // while 3000 bytes of table pages are damaged.
         scribble(f, 4096 + 8, 3000);
       },
       true},
      {"not a database, with a journal beside it",
       [](const fs::path& f) {
         // 8192 bytes of non-database text with a "-journal" file beside it; the journal has to go
         // along with the file set aside.
         write_file(f, std::string(8192, 'x'));
         write_file(f.string() + "-journal", "left by a crash");
       },
       true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir / "cookies.sqlite";
    c.make(file);
    const std::vector<std::string> before = names_in(dir.path());
    // The bytes are read before the check, so the file set aside can be compared with what was
    // there.
    const std::string bytes = fs::exists(file) ? read_file(file) : "";
    auto checked = set_aside_broken_cookie_file(file);
    // An error means the check itself failed; an empty optional means nothing was set aside; a
    // filled one describes the file moved away.
    ASSERT_TRUE(checked) << c.what << ": " << checked.error().message;
    if (!c.set_aside) {
      EXPECT_FALSE(*checked) << c.what;
      EXPECT_EQ(names_in(dir.path()), before) << c.what;
      // With no file at all, before is empty and there is nothing to read back.
      if (!before.empty()) {
        EXPECT_EQ(read_file(file), bytes) << c.what;
      }
      continue;
    }
    ASSERT_TRUE(*checked) << c.what;
    const fs::path aside = (*checked)->aside;
    // Every file set aside comes with a non-empty description of what was wrong with it.
    EXPECT_FALSE((*checked)->damage.empty()) << c.what;
    EXPECT_EQ(aside.parent_path(), dir.path()) << c.what;
    const std::string name = aside.filename();
    EXPECT_EQ(name.rfind("cookies.sqlite.corrupt-", 0), 0u) << c.what << ": " << name;
    EXPECT_FALSE(fs::exists(file)) << c.what;
    EXPECT_EQ(read_file(aside), bytes) << c.what;
    // Nothing of the old database is left for the engine's new file to pick up: every file
    // there is the one set aside or its journal (which SQLite may have rolled back already).
    for (const std::string& left : names_in(dir.path())) {
      // Every name left must start with the aside name, so a journal still there has been renamed
      // with its file.
      EXPECT_EQ(left.rfind(name, 0), 0u) << c.what << ": " << left;
    }
  }
}

TEST(CookieFileCheck, ANewStartFindsTheEnginesNewFileSound) {
  TempDir dir;
  const fs::path file = dir / "cookies.sqlite";
  write_file(file, "garbage");
  auto first = set_aside_broken_cookie_file(file);
  ASSERT_TRUE(first && *first);
  // After the first set-aside, a sound one-row database at the same path passes the check and is
  // left in place.
  write_cookie_database(file, 1);  // what the engine starts anew
  auto second = set_aside_broken_cookie_file(file);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_TRUE(fs::exists(file));
  // A second broken file in the same second does not replace the first one set aside.
  write_file(file, "garbage again");
  auto third = set_aside_broken_cookie_file(file);
  ASSERT_TRUE(third && *third);
  // Two files set aside from the same path must end up under distinct aside paths, each with its
  // own content.
  EXPECT_NE((*third)->aside, (*first)->aside);
  EXPECT_EQ(read_file((*first)->aside), "garbage");
  EXPECT_EQ(read_file((*third)->aside), "garbage again");
}

}  // namespace
}  // namespace qv::shell::gtk
