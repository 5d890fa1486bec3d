#pragma once
// Printing on a page's request (window.print()), kept from trapping the user: a page may print
// only after the user has pressed a key or a button in its view since the last print (a held
// key is one press, see common/press_tracker.h), and the print dialog is an ordinary window
// (neither modal nor run in a loop of its own), so the tray's "Quit" and the rest of the
// application keep working while it is open. Closing this object closes the dialog. Ctrl+P
// that the page leaves unhandled prints the page too. Printing to a file goes to the Downloads
// folder, and is what the dialog selects when no printer is installed. Printed or not, the page
// is back in its screen layout afterwards and has had its beforeprint and afterprint.

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/common/press_tracker.h"
#include "shell/gtk/download_bar.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/printer_survey.h"
#include "shell/gtk/view_presses.h"

namespace qv::shell::gtk {

class PagePrint {
 public:
  // `bar` tells where a print to a file went, or why a print failed; it outlives this object.
  PagePrint(GtkWindow* parent, WebKitWebView* view, DownloadBar& bar);
  ~PagePrint();
  PagePrint(const PagePrint&) = delete;
  PagePrint& operator=(const PagePrint&) = delete;

  // The page asked to print: opens the print dialog when the page may print now. Always
  // handles the request (WebKit shows no dialog of its own).
  void requested(WebKitPrintOperation* operation);
  bool dialog_open() const { return dialog_ != nullptr; }
  // The user asked for printing with the keyboard (Ctrl+P).
  void print_key_pressed();

 private:
  // A key press the page did not handle (the web view passes those on to GTK).
  static gboolean on_key_unhandled(GtkWidget*, GdkEventKey* event, gpointer self);
  // Lists the printers, then opens the dialog for `operation`'s settings.
  void ask(WebKitPrintOperation* operation);
  void open_dialog(const PrinterChoice& choice);
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  // The dialog was closed without printing.
  void tell_print_over();
  void close_dialog();
  // Reports the end of a print that the dialog started; `file` is empty for a printer.
  void watch(const GObjectRef<WebKitPrintOperation>& operation, std::filesystem::path file);
  static void on_print_failed(WebKitPrintOperation* operation, GError* error, gpointer self);
  static void on_print_finished(WebKitPrintOperation* operation, gpointer self);
  struct Printing {
    DownloadBar::Id id = 0;
    GObjectRef<WebKitPrintOperation> operation;
    std::filesystem::path file;
    bool over = false;
  };
  Printing* printing_of(WebKitPrintOperation* operation);

  GtkWindow* parent_;
  WebKitWebView* view_;
  PressTracker presses_;                        // since the last print
  ViewPresses press_feed_;                      // into presses_
  GtkWidget* dialog_ = nullptr;                 // a toplevel: GTK holds it until gtk_widget_destroy
  GObjectRef<WebKitPrintOperation> operation_;  // the request's: its settings, never printed
  std::string asked_from_;                      // the page that asked
  std::unique_ptr<PrinterSurvey> survey_;       // while the printers are listed, before the dialog
  DownloadBar& bar_;
  DownloadBar::Id next_id_ = DownloadBar::kFirstPrintId;
  std::vector<Printing> printing_;
};

}  // namespace qv::shell::gtk
