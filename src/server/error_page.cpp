/*
 * Turns a LaunchError into user-facing text and into the error page. launch_error_message words
 * each variant, and launch_error_html escapes it and puts a stopped server's log lines in a block
 * of their own. error_page_html_of fills the template's three holes. error_page_script wraps the
 * page in a script that writes it over the current document. Outside text passes through
 * escape_html before entering the page, and the whole page through escape_js_string before
 * entering the script.
 */
#include "server/error_page.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "platform/paths.h"

namespace qv::server {
namespace {

// The em dashes are written as bytes so that the text does not depend on the source charset.
constexpr std::string_view kErrorPageTemplate =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quorvantelios \xE2\x80\x94 "
    "couldn't start</title>\n"
    "        <style>\n"
    "          body { font-family: -apple-system, system-ui, sans-serif; background: #0f172a; "
    "color: #e2e8f0; display: flex; align-items: center; justify-content: center; height: "
    "100vh; margin: 0; }\n"
    "          .card { max-width: 520px; padding: 32px; text-align: center; }\n"
    "          h1 { font-size: 20px; margin: 0 0 12px; }\n"
    "          p { color: #94a3b8; line-height: 1.6; font-size: 14px; }\n"
    "          code { background: #1e293b; padding: 2px 6px; border-radius: 4px; font-size: "
    "12px; word-break: break-all; }\n"
    "          button { margin-top: 16px; background: #22c55e; color: #052e16; border: none; "
    "padding: 10px 20px; border-radius: 8px; font-weight: 600; cursor: pointer; }\n"
    "          .version { margin-top: 24px; font-size: 11px; color: #475569; }\n"
    "        </style></head>\n"
    "        <body><div class=\"card\">\n"
    "          <h1>Quorvantelios couldn't start</h1>\n"
    "          <p>{}</p>\n"
    "          <p>Log files for support:<br><code>{}</code></p>\n"
    "          <button onclick=\"window.location.reload()\">Try again</button>\n"
    "          <p class=\"version\">App version {} \xE2\x80\x94 include this when reporting the "
    "issue</p>\n"
    "        </div></body></html>";

// The hole marker, searched for in order by error_page_html_of.
constexpr std::string_view kHole = "{}";

// Each path once: the resource folder is usually the executable's folder, searched twice.
std::string join_display_texts(const std::vector<std::filesystem::path>& paths) {
  // Display texts, not paths, are compared, so two paths that display alike count once. The order
  // of first appearance is kept.
  std::vector<std::string> texts;
  for (const auto& path : paths) {
    std::string text = platform::path_display_text(path);
    if (std::find(texts.begin(), texts.end(), text) == texts.end())
      texts.push_back(std::move(text));
  }
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ", ";
    out += texts[i];
  }
  return out;
}

// The message of a stopped server up to its log lines.
std::string stopped_lead(const ServerStopped& e) {
  std::string lead = e.during_startup ? "The app's local server stopped during start-up ("
                                      : "The app's local server stopped (";
  lead += e.how;
  // With no log lines the sentence is closed here. Otherwise it ends in a colon before the lines.
  if (e.stderr_tail.empty()) return lead + ") and wrote nothing to server-stderr.log.";
  return lead + "). The last lines of server-stderr.log:";
}

// The log lines as lines: a block of their own inside the message, scrolled when long or wide.
// The template's own style for code is overridden inline, since the template stays as it is.
constexpr std::string_view kLogLinesOpen =
    "<code style=\"display: block; white-space: pre; overflow: auto; max-height: 40vh; "
    "margin-top: 8px; padding: 8px 10px; text-align: left; word-break: normal; font-family: "
    "ui-monospace, monospace; line-height: 1.45;\">";
constexpr std::string_view kLogLinesClose = "</code>";

// "process 4242, node", or as much of it as is known.
std::string other_program_text(const PortTaken& e) {
  // Name and user are added only when known, so pid 7 with user "svc" and no name gives "process
  // 7, user svc". Without a pid, only the user can be said, or nothing.
  if (e.pid) {
    std::string text = "process " + std::to_string(*e.pid);
    if (!e.name.empty()) text += ", " + e.name;
    if (!e.user.empty()) text += ", user " + e.user;
    return text;
  }
  if (!e.user.empty()) return "a process of user " + e.user + " whose id can't be read";
  return "a process whose id can't be read";
}

}  // namespace

const std::string_view ERROR_PAGE_TEMPLATE = kErrorPageTemplate;

std::string launch_error_message(const LaunchError& error) {
  // std::visit calls the lambda with the active alternative, and each branch is chosen at compile
  // time by its type.
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ServerMissing>) {
          return "The app's bundled server is missing. Checked: " + join_display_texts(e.searched) +
                 ". This usually means the install is corrupted \xE2\x80\x94 try reinstalling.";
        } else if constexpr (std::is_same_v<E, SpawnFailed>) {
          return "Couldn't launch the app's local server (" + e.error +
                 "). Antivirus or Windows Defender sometimes blocks this \xE2\x80\x94 check if it "
                 "was quarantined, then try reinstalling.";
        } else if constexpr (std::is_same_v<E, LogsUnwritable>) {
          return "Couldn't write startup logs (" + e.error +
                 "). Check the app has permission to write to its data folder.";
        } else if constexpr (std::is_same_v<E, ServerStopped>) {
          // The plain message joins the lead and the log lines with one space. launch_error_html
          // puts the lines in a block instead.
          if (e.stderr_tail.empty()) return stopped_lead(e);
          return stopped_lead(e) + " " + e.stderr_tail;
        } else if constexpr (std::is_same_v<E, PortTaken>) {
          return "Port " + std::to_string(e.port) + " is used by another program (" +
                 other_program_text(e) +
                 "), so the app's local server couldn't start. Close that program, then try "
                 "again.";
        } else {
          // The last branch must be NotResponding: a new LaunchError alternative without its own
          // branch stops the build here.
          static_assert(std::is_same_v<E, NotResponding>);
          return "The app's local server started but didn't respond within 30 seconds.";
        }
      },
      error);
}

std::string escape_js_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Each input character is mapped once, so the backslashes added for apostrophes and line feeds
    // are not doubled again. For example, a\'b becomes a\\\'b.
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        // Carriage returns are dropped, so CR LF becomes a single \n.
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Both quote kinds are replaced, so the result can also stand inside a quoted attribute value.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string launch_error_html(const LaunchError& error) {
  // Only a stopped server with log lines takes the block form. The lead and the lines are escaped
  // separately so that the block's markup between them stays markup.
  if (const auto* stopped = std::get_if<ServerStopped>(&error);
      stopped && !stopped->stderr_tail.empty()) {
    return escape_html(stopped_lead(*stopped)) + std::string(kLogLinesOpen) +
           escape_html(stopped->stderr_tail) + std::string(kLogLinesClose);
  }
  return escape_html(launch_error_message(error));
}

std::string error_page_html(std::string_view message, std::string_view log_dir_text,
                            std::string_view app_version) {
  // The message is escaped here because error_page_html_of takes its message as markup, unchanged.
  return error_page_html_of(escape_html(message), log_dir_text, app_version);
}

std::string error_page_html_of(std::string_view message_html, std::string_view log_dir_text,
                               std::string_view app_version) {
  // Outside text (paths, system error texts) must never become markup in this page, which runs
  // with the shell's own origin and its command grants.
  const std::string fills[3] = {std::string(message_html), escape_html(log_dir_text),
                                escape_html(app_version)};
  std::string page;
  // The reserved size covers the whole template, holes included, plus the three fills.
  page.reserve(ERROR_PAGE_TEMPLATE.size() + fills[0].size() + fills[1].size() + fills[2].size());
  std::size_t from = 0;
  for (const std::string& fill : fills) {
    // Each search starts after the previous hole, so the three fills go into the three holes in
    // order, each after the template text before its hole.
    const std::size_t hole = ERROR_PAGE_TEMPLATE.find(kHole, from);
    page.append(ERROR_PAGE_TEMPLATE.substr(from, hole - from));
    page.append(fill);
    from = hole + kHole.size();
  }
  // The rest of the template after the third hole.
  page.append(ERROR_PAGE_TEMPLATE.substr(from));
  return page;
}

std::string navigation_script(std::uint16_t port) {
  return "window.location.replace('http://127.0.0.1:" + std::to_string(port) + "')";
}

std::string error_page_script(const LaunchError& error, const std::filesystem::path& log_dir,
                              std::string_view app_version) {
  const std::string page = error_page_html_of(launch_error_html(error),
                                              platform::path_display_text(log_dir), app_version);
  // The page is escaped for a string between apostrophes, because document.write receives it
  // inside one.
  return "document.open(); document.write('" + escape_js_string(page) + "'); document.close();";
}

}  // namespace qv::server
