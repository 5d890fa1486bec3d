#include "shell/gtk/page_print.h"

#include <string_view>
#include <utility>

#include "shell/gtk/print_destination.h"

namespace qv::shell::gtk {

PagePrint::PagePrint(GtkWindow* parent, WebKitWebView* view, DownloadBar& bar)
    : parent_(parent), view_(view), press_feed_(GTK_WIDGET(view), presses_), bar_(bar) {
  // After the view's own handler, which stops every key it sends to the page and lets only
  // those through that the page left unhandled.
  g_signal_connect_after(view_, "key-press-event", G_CALLBACK(on_key_unhandled), this);
}

PagePrint::~PagePrint() {
  g_signal_handlers_disconnect_by_data(view_, this);
  for (Printing& p : printing_) g_signal_handlers_disconnect_by_data(p.operation.get(), this);
  close_dialog();
}

gboolean PagePrint::on_key_unhandled(GtkWidget*, GdkEventKey* event, gpointer self) {
  const GdkModifierType mods =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (mods != GDK_CONTROL_MASK || gdk_keyval_to_lower(event->keyval) != GDK_KEY_p) return FALSE;
  static_cast<PagePrint*>(self)->print_key_pressed();
  return TRUE;
}

void PagePrint::print_key_pressed() {
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  if (survey_) return;
  presses_.take();  // the key press itself: it asked for this print
  auto operation = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
  ask(operation.get());
}

void PagePrint::requested(WebKitPrintOperation* operation) {
  // A page printing in a loop, or on its own, gets no dialog; nor does one while a dialog is
  // open or about to open.
  if (dialog_ || survey_ || !presses_.take()) return;
  ask(operation);
}

void PagePrint::ask(WebKitPrintOperation* operation) {
  operation_ = GObjectRef<WebKitPrintOperation>::retain(operation);
  const char* uri = webkit_web_view_get_uri(view_);
  asked_from_ = uri ? uri : "";
  survey_ = std::make_unique<PrinterSurvey>([this](PrinterChoice choice) {
    // Called from the loop, not from inside the survey's constructor.
    open_dialog(choice);
  });
}

void PagePrint::open_dialog(const PrinterChoice& choice) {
  if (!operation_) return;
  dialog_ = gtk_print_unix_dialog_new(nullptr, parent_);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  gtk_window_set_modal(GTK_WINDOW(dialog_), FALSE);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  GtkPrintSettings* given = webkit_print_operation_get_print_settings(operation_.get());
  auto settings = GObjectRef<GtkPrintSettings>::adopt(given ? gtk_print_settings_copy(given)
                                                            : gtk_print_settings_new());
  const char* title = webkit_web_view_get_title(view_);
  aim_print_to_file(settings.get(), title ? title : "", choice);
  gtk_print_unix_dialog_set_settings(dialog, settings.get());
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation_.get())) {
    gtk_print_unix_dialog_set_page_setup(dialog, setup);
  }
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  gtk_widget_show(dialog_);
}

void PagePrint::on_response(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<PagePrint*>(data);
  if (response == GTK_RESPONSE_OK && self->operation_) {
    // Printed by an operation of our own, never by the one a page's print() came with: that
    // one belongs to the page's request, which WebKit finishes when the "print" handler returns;
    // printed later, it leaves the page in its print layout for good (no afterprint, the view
    // frozen beside a page-wide column). Our own finishes its printing itself.
    auto operation =
        GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(self->view_));
    auto* dialog = GTK_PRINT_UNIX_DIALOG(self->dialog_);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);  // a new reference
    webkit_print_operation_set_print_settings(operation.get(), settings);
    g_object_unref(settings);
    webkit_print_operation_set_page_setup(operation.get(),
                                          gtk_print_unix_dialog_get_page_setup(dialog));
    std::filesystem::path file;
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    GtkPrintSettings* chosen = webkit_print_operation_get_print_settings(operation.get());
    const char* uri =
        chosen ? gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI) : nullptr;
    if (printer && gtk_printer_is_virtual(printer) && uri) {
      GText path(g_filename_from_uri(uri, nullptr, nullptr));
      if (path) file = path.get();
    }
    self->watch(operation, std::move(file));
    webkit_print_operation_print(operation.get());
  } else {
    self->tell_print_over();
  }
  self->close_dialog();
}

void PagePrint::tell_print_over() {
  // WebKit sends beforeprint and afterprint around its printing only; a page that got ready for
  // printing on its own button (or waits for afterprint to undo it) must learn that the print
  // ended here too. Not once the view shows another page.
  static constexpr std::string_view kPrintOver =
      "dispatchEvent(new Event('beforeprint')); dispatchEvent(new Event('afterprint'));";
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || asked_from_ != uri) return;
  webkit_web_view_evaluate_javascript(view_, kPrintOver.data(),
                                      static_cast<gssize>(kPrintOver.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void PagePrint::watch(const GObjectRef<WebKitPrintOperation>& operation,
                      std::filesystem::path file) {
  std::erase_if(printing_, [](const Printing& p) { return p.over; });
  g_signal_connect(operation.get(), "failed", G_CALLBACK(on_print_failed), this);
  g_signal_connect(operation.get(), "finished", G_CALLBACK(on_print_finished), this);
  printing_.push_back(Printing{next_id_++, operation, std::move(file)});
}

PagePrint::Printing* PagePrint::printing_of(WebKitPrintOperation* operation) {
  for (Printing& p : printing_) {
    if (p.operation.get() == operation && !p.over) return &p;
  }
  return nullptr;
}

void PagePrint::on_print_failed(WebKitPrintOperation* operation, GError* error, gpointer data) {
  auto* self = static_cast<PagePrint*>(data);
  Printing* p = self->printing_of(operation);
  if (p == nullptr) return;
  p->over = true;
  g_signal_handlers_disconnect_by_data(operation, self);
  self->bar_.told(
      p->id, GTK_MESSAGE_ERROR,
      std::string("The page was not printed: ") + (error ? error->message : "the printing failed"));
}

void PagePrint::on_print_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* self = static_cast<PagePrint*>(data);
  Printing* p = self->printing_of(operation);
  if (p == nullptr) return;
  p->over = true;
  g_signal_handlers_disconnect_by_data(operation, self);
  std::error_code error;
  if (!p->file.empty() && std::filesystem::is_regular_file(p->file, error)) {
    self->bar_.saved(p->id, p->file);
  }
}

void PagePrint::close_dialog() {
  survey_.reset();
  if (dialog_) {
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(std::exchange(dialog_, nullptr));
  }
  operation_.reset();
}

}  // namespace qv::shell::gtk
