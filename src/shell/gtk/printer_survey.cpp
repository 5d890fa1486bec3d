/*
 * Lists GTK's printers without blocking and reports once, to a callback, whether a real printer
 * exists and which PDF-capable virtual printer prints to a file. The report comes either when the
 * enumeration ends or after three seconds, whichever is first. GTK's enumeration holds the state
 * through a shared_ptr, while the timeout holds a raw pointer that the destructor removes.
 * deliver() clears both the timer and the callback, so whichever path comes second does nothing.
 */
#include "shell/gtk/printer_survey.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <utility>

namespace qv::shell::gtk {
namespace {

constexpr guint kLongestWaitMs = 3000;

}  // namespace

struct PrinterSurvey::State {
  std::function<void(PrinterChoice)> done;
  PrinterChoice choice;
  guint timeout = 0;

  void deliver() {
    if (timeout) g_source_remove(std::exchange(timeout, 0));
    if (auto call = std::exchange(done, nullptr)) call(choice);
  }
};

namespace {

// What GTK holds while it lists printers: the state, kept alive until GTK lets go of it.
using Held = std::shared_ptr<PrinterSurvey::State>;

}  // namespace

PrinterSurvey::PrinterSurvey(std::function<void(PrinterChoice)> done)
    : state_(std::make_shared<State>()) {
  state_->done = std::move(done);
  auto held = std::make_unique<Held>(state_);
  gtk_enumerate_printers(
      [](GtkPrinter* printer, gpointer data) -> gboolean {
        State& state = **static_cast<Held*>(data);
        if (!gtk_printer_is_virtual(printer)) {
          state.choice.real_printer = true;
        } else if (state.choice.file_printer.empty() && gtk_printer_accepts_pdf(printer)) {
          // The first virtual printer that accepts PDF is kept; later ones are ignored.
          state.choice.file_printer = gtk_printer_get_name(printer);
        }
        return FALSE;  // all of them
      },
      held.release(),
      [](gpointer data) {
        const std::unique_ptr<Held> owned(static_cast<Held*>(data));
        (*owned)->deliver();
      },
      FALSE);
  state_->timeout = g_timeout_add(
      kLongestWaitMs,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        state->timeout = 0;
        state->deliver();
        return G_SOURCE_REMOVE;
      },
      state_.get());
}

PrinterSurvey::~PrinterSurvey() {
  if (state_->timeout) g_source_remove(std::exchange(state_->timeout, 0));
  // A later end of the enumeration, which still holds the state, then finds no callback and
  // delivers nothing.
  state_->done = nullptr;
}

}  // namespace qv::shell::gtk
