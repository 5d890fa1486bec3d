#pragma once
// The texts of the start-up's outcome: the messages of the launch errors, the error page, and
// the two page scripts (navigation to the server, replacement of the page by the error page).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/launch_error.h"

namespace qv::server {

// 17 lines joined by line feeds; three holes "{}", filled in order: the message, the log
// folder, the version.
extern const std::string_view ERROR_PAGE_TEMPLATE;

// The user-facing message of a launch error.
std::string launch_error_message(const LaunchError& error);

// For a script string between apostrophes: each backslash doubled, each apostrophe and line feed
// escaped, carriage returns removed (the added backslashes are not doubled again).
std::string escape_js_string(std::string_view text);

// Text as HTML character data: & < > " ' become character references.
std::string escape_html(std::string_view text);

// The message as the page's markup: HTML-escaped, and for a stopped server its log lines as
// lines, in a scrollable monospace block (each escaped too).
std::string launch_error_html(const LaunchError& error);

// The template with its holes filled by the HTML-escaped message, log folder and version.
std::string error_page_html(std::string_view message, std::string_view log_dir_text,
                            std::string_view app_version);
// The same with the message already as markup (launch_error_html).
std::string error_page_html_of(std::string_view message_html, std::string_view log_dir_text,
                               std::string_view app_version);

// "window.location.replace('http://127.0.0.1:<port>')"
std::string navigation_script(std::uint16_t port);

// "document.open(); document.write('<escaped page>'); document.close();"
std::string error_page_script(const LaunchError& error, const std::filesystem::path& log_dir,
                              std::string_view app_version);

}  // namespace qv::server
