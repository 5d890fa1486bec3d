#pragma once
// Which printers the print dialog will offer, found before it opens: whether any real printer
// is installed, and the name under which the dialog offers printing to a file (GTK translates
// "Print to File"). Asks GTK's print backends without blocking the loop.

#include <functional>
#include <memory>
#include <string>

namespace qv::shell::gtk {

struct PrinterChoice {
  bool real_printer = false;  // a printer that is not a file or other virtual one
  std::string file_printer;   // the printer that writes a file, empty when there is none
};

class PrinterSurvey {
 public:
  // `done` is called once, from the loop, when every backend has listed its printers or after
  // a few seconds with what was listed by then (a print server that does not answer must not
  // keep the dialog away). Not called once this object is gone.
  explicit PrinterSurvey(std::function<void(PrinterChoice)> done);
  ~PrinterSurvey();
  PrinterSurvey(const PrinterSurvey&) = delete;
  PrinterSurvey& operator=(const PrinterSurvey&) = delete;

  struct State;  // shared with GTK's listing, which may outlive this object

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::shell::gtk
