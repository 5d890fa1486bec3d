/*
 * Picks the PDF file that a print to file writes and points GTK print settings at it. The page
 * title becomes a file name, which is numbered until no entry in the Downloads folder (or the home
 * folder) has it. The format is set to PDF, and the file printer is selected when there is no real
 * printer.
 */
#include "shell/gtk/print_destination.h"

#include "shell/gtk/download_names.h"
#include "shell/gtk/downloads_folder.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

constexpr unsigned kMaxNumber = 9999;

// Any entry counts as taken, a dangling symlink too, because symlink_status does not follow links;
// an error that leaves the type unknown also counts as taken.
bool taken(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace

std::filesystem::path print_file_for(const std::filesystem::path& folder, std::string_view title) {
  const std::string name = file_name_from_title(title, ".pdf");
  // Tries numbers 0 to 9998 in turn and returns the first free name.
  for (unsigned n = 0; n < kMaxNumber; ++n) {
    std::filesystem::path candidate = folder / numbered_name(name, n);
    if (!taken(candidate)) return candidate;
  }
  // Returned even when it exists too, once all 9999 earlier names are taken.
  return folder / numbered_name(name, kMaxNumber);  // GTK asks before it replaces
}

std::filesystem::path aim_print_to_file(GtkPrintSettings* settings, std::string_view title,
                                        const PrinterChoice& choice) {
  auto folder = downloads_folder();
  const std::filesystem::path base = folder ? *folder : std::filesystem::path(g_get_home_dir());
  const std::filesystem::path file = print_file_for(base, title);
  GText uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  const char* chosen = gtk_print_settings_get_printer(settings);
  // Only settings that name no printer get the file printer, so a printer already chosen in the
  // page's settings is kept.
  if (!choice.real_printer && !choice.file_printer.empty() && (chosen == nullptr || !*chosen)) {
    gtk_print_settings_set_printer(settings, choice.file_printer.c_str());
  }
  return file;
}

}  // namespace qv::shell::gtk
