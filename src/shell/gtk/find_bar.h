#pragma once
// The find bar under the page (Ctrl+F): a text field that searches the page as one types, the
// previous and next buttons, the number of matches and a close button. Enter and F3 go to the
// next match, Shift with either to the previous one, Escape closes the bar and returns the focus
// to the page. The widgets belong to the window that holds the bar.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace qv::shell::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // A box holding `content` above the bar (hidden); the window holds the box instead of
  // `content`. Called once.
  GtkWidget* wrap(GtkWidget* content);

  // Shows the bar with the focus in its field, the text selected, and finds it again.
  void open();
  void next();
  void previous();
  void close();

  bool is_open() const;
  GtkWidget* bar() const { return bar_; }
  GtkEntry* entry() const { return entry_; }
  // What the bar says about the last search: "3 matches", "No matches", or nothing.
  std::string status() const;

 private:
  static void on_changed(GtkEditable*, gpointer self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_found(WebKitFindController*, guint count, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);
  void search();
  void set_status(const std::string& text, bool failed);

  WebKitWebView* view_;
  WebKitFindController* finder_;  // the view's
  GtkWidget* bar_ = nullptr;      // these live in the window's widget tree
  GtkEntry* entry_ = nullptr;
  GtkWidget* previous_ = nullptr;
  GtkWidget* next_ = nullptr;
  GtkLabel* status_ = nullptr;
  GtkWidget* close_ = nullptr;
};

}  // namespace qv::shell::gtk
