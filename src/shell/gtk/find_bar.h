#pragma once
// The find bar under the page (Ctrl+F): a text field that searches the page as one types, the
// previous and next buttons, where the current match stands among all ("3 of 40") and a close
// button. Enter and F3 go to the next match, Shift with either to the previous one, Escape
// closes the bar and returns the focus to the page. While the bar is open the current match
// (the page's selection) has a colour of its own beside the others' highlight. The widgets
// belong to the window that holds the bar.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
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
  // What the bar says about the last search: "3 of 40", "No matches", or nothing.
  std::string status() const;

 private:
  static void on_changed(GtkEditable*, gpointer self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_entry_button(GtkWidget*, GdkEvent*, gpointer self);
  static void on_selection_moved(GObject*, GParamSpec*, gpointer self);
  void select_all_again();
  static void on_found(WebKitFindController*, guint count, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);
  void search();
  void step(bool backwards);
  void show_position();
  void set_status(const std::string& text, bool failed);
  void mark_current_match(bool on);

  WebKitWebView* view_;
  WebKitFindController* finder_;  // the view's
  GtkWidget* bar_ = nullptr;      // these live in the window's widget tree
  GtkEntry* entry_ = nullptr;
  GtkWidget* previous_ = nullptr;
  GtkWidget* next_ = nullptr;
  GtkLabel* status_ = nullptr;
  GtkWidget* close_ = nullptr;
  WebKitUserContentManager* content_;  // the view's
  // In content_ while the bar is open.
  std::unique_ptr<WebKitUserStyleSheet, decltype(&webkit_user_style_sheet_unref)> current_style_;
  bool marking_ = false;
  // From opening until the user's first key or click in the field, its whole text stays
  // selected, so that typing replaces it: the page's selection of a match takes the X primary
  // selection, and a field that loses it drops its own.
  bool keep_selected_ = false;
  guint reselect_source_ = 0;
  // The engine tells the count but not which match is current: every search starts at the top
  // of the page (match 1), and each step moves on from there, round at the ends.
  guint current_ = 0;
  guint total_ = 0;
  // The engine answers each search and step once, in order; a step's answer has no count.
  enum class Asked { Search, Step };
  std::deque<Asked> asked_;
};

}  // namespace qv::shell::gtk
