#pragma once
// Where printing to a file goes: a PDF named after the page in the Downloads folder, under a
// name no file has yet (GTK's own default is the working folder). With no real printer
// installed, printing to a file is the printer the dialog selects.

#include <gtk/gtk.h>

#include <filesystem>
#include <string_view>

#include "shell/gtk/printer_survey.h"

namespace qv::shell::gtk {

// The file a print of the page titled `title` goes to in `folder`: "<title>.pdf", numbered
// when taken.
std::filesystem::path print_file_for(const std::filesystem::path& folder, std::string_view title);

// Points `settings` at that file in the Downloads folder (the home folder when there is none),
// as PDF, and selects the file printer when `choice` has no real printer and `settings` names
// no printer of their own. Returns the file.
std::filesystem::path aim_print_to_file(GtkPrintSettings* settings, std::string_view title,
                                        const PrinterChoice& choice);

}  // namespace qv::shell::gtk
