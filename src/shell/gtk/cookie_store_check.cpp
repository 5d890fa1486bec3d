/*
 * Before the web engine opens its cookie database, opens it with SQLite without creating it and
 * runs the quick check. Only results that SQLite classes as corruption or "not a database" count
 * as damage; a busy, locked or unreadable file yields nothing and stays in place. A damaged file
 * is renamed to a fresh timestamped name, then each journal file that exists beside it is renamed
 * to the same name with its own suffix. The caller gets nothing, the new location with SQLite's
 * finding, or an error when a rename fails.
 */
#include "shell/gtk/cookie_store_check.h"

#include <sqlite3.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::shell::gtk {
namespace {

// The files SQLite keeps beside a database; left behind, one of them would be applied to the
// engine's new file.
constexpr std::array<std::string_view, 3> kCompanions = {"-journal", "-wal", "-shm"};

// RAII deleters so every return path below closes the handle and finalizes the statement.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// With extended result codes on, the low byte holds the primary code, so every extended variant of
// SQLITE_CORRUPT or SQLITE_NOTADB counts as damage too.
bool is_damage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Why the file is broken, or nothing when it is sound or cannot be told now.
std::optional<std::string> damage_of(const std::filesystem::path& file) {
  sqlite3* opened = nullptr;
  // Read and write, never create: a journal left by a crash is rolled back as the engine would.
  const int open_code = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  // Wrapped before the result is checked: SQLite may hand back a handle even when opening fails,
  // and it must still be closed.
  const Database db(opened);
  if (open_code != SQLITE_OK) {
    if (!is_damage(open_code)) return std::nullopt;
    return std::string(sqlite3_errstr(open_code));
  }
  // Makes the prepare and step codes below extended codes, which is why is_damage masks them.
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_stmt* prepared = nullptr;
  const int prepare_code =
      sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &prepared, nullptr);
  const Statement statement(prepared);
  if (prepare_code != SQLITE_OK) {
    if (!is_damage(prepare_code)) return std::nullopt;
    return std::string(sqlite3_errmsg(db.get()));
  }
  const int step_code = sqlite3_step(statement.get());
  // The quick check answers with rows; a single "ok" row means sound, otherwise only the first
  // row's text is kept as the finding.
  if (step_code == SQLITE_ROW) {
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    const std::string verdict = first ? first : "";
    if (verdict == "ok") return std::nullopt;
    return verdict.empty() ? std::string("the quick check failed") : verdict;
  }
  // A failure such as SQLITE_BUSY is not damage, so the file is left for a later start.
  if (!is_damage(step_code)) return std::nullopt;
  return std::string(sqlite3_errmsg(db.get()));
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  // Fixed-width UTC stamp: four-digit year, month, day, "T", hours, minutes, seconds, "Z"; 32
  // bytes leave room for it.
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text, n);
}

bool taken_path(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as taken; an error other
  // than "not found" reports a type other than not_found and also counts as taken.
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// A name that neither the file nor any of its companions would replace.
std::filesystem::path free_aside_name(const std::filesystem::path& file) {
  const std::string base = file.string() + ".corrupt-" + utc_stamp();
  for (unsigned n = 0;; ++n) {
    const std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
    bool taken = taken_path(candidate);
    for (const std::string_view companion : kCompanions) {
      taken = taken || taken_path(candidate + std::string(companion));
    }
    if (!taken) return candidate;
  }
}

}  // namespace

Result<std::optional<SetAsideCookieFile>> set_aside_broken_cookie_file(
    const std::filesystem::path& file) {
  std::error_code error;
  // A missing path, a directory or a path that cannot be inspected gives nothing: there is no file
  // to check.
  if (!std::filesystem::is_regular_file(file, error)) return std::optional<SetAsideCookieFile>();
  const auto damage = damage_of(file);
  if (!damage) return std::optional<SetAsideCookieFile>();
  const std::filesystem::path aside = free_aside_name(file);
  // The database itself moves first; when this fails nothing has been renamed.
  std::filesystem::rename(file, aside, error);
  if (error) {
    return fail("the damaged cookie file " + file.string() + " (" + *damage +
                ") could not be moved aside: " + error.message());
  }
  for (const std::string_view companion : kCompanions) {
    const std::filesystem::path from = file.string() + std::string(companion);
    // Only the companions that exist are moved; a clean shutdown may have left none.
    if (!taken_path(from)) continue;
    std::filesystem::rename(from, aside.string() + std::string(companion), error);
    // Here the database is already aside under its new name; the error names the journal that
    // stayed behind.
    if (error) {
      return fail("the journal " + from.string() + " of the damaged cookie file could not be " +
                  "moved aside: " + error.message());
    }
  }
  return std::optional<SetAsideCookieFile>(SetAsideCookieFile{aside, *damage});
}

}  // namespace qv::shell::gtk
