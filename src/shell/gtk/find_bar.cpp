/*
 * Drives the web view's find controller from a search entry shown beneath the page. Each edit of
 * the text starts a fresh search from the top of the page, while Enter and the arrow buttons step
 * through the matches. The controller answers asynchronously through its found and failed signals
 * and reports only a count, so the bar keeps its own position among the matches. It also queues
 * what it asked, a search or a step, so that each answer is paired with its request in order.
 * While the bar is open a user style sheet colours the current match, and an idle callback selects
 * the field's text again when the page's selection takes it away.
 */
#include "shell/gtk/find_bar.h"

#include <initializer_list>
#include <string>

namespace qv::shell::gtk {
namespace {

// Passed to the controller as its match limit; show_position prints a larger total as "more than
// 1000".
constexpr guint kMostMatches = 1000;
// Wrapping at the page's ends agrees with step(), which turns from the last match back to match 1.
constexpr auto kOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
// The current match is the page's selection, which the engine paints pale grey while the focus
// is in the bar; the others are yellow. A user sheet outranks the page's own ::selection.
constexpr char kCurrentMatchStyle[] =
    "::selection { background-color: #ff9632 !important; color: #000 !important; }";
// A world of our own: the page's scripts cannot reach or replace what runs there.
constexpr char kFindWorld[] = "qv-find";

// Not taking focus on click leaves the keyboard focus where it was, so a click on a button does
// not pull it out of the field.
GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

// The style sheet is built once and freed by the unique_ptr's deleter; mark_current_match only
// adds it to the view's content manager or removes it.
FindBar::FindBar(WebKitWebView* view)
    : view_(view),
      finder_(webkit_web_view_get_find_controller(view)),
      content_(webkit_web_view_get_user_content_manager(view)),
      current_style_(
          webkit_user_style_sheet_new(kCurrentMatchStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr),
          webkit_user_style_sheet_unref) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_name(bar_, "find-bar");
  gtk_container_set_border_width(GTK_CONTAINER(bar_), 4);

  entry_ = GTK_ENTRY(gtk_search_entry_new());
  gtk_entry_set_placeholder_text(entry_, "Find in page");
  gtk_entry_set_width_chars(entry_, 28);
  previous_ = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  next_ = icon_button("go-down-symbolic", "Next match (Enter)");
  status_ = GTK_LABEL(gtk_label_new(""));
  close_ = icon_button("window-close-symbolic", "Close (Escape)");

  gtk_box_pack_start(GTK_BOX(bar_), GTK_WIDGET(entry_), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), previous_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), next_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), GTK_WIDGET(status_), FALSE, FALSE, 6);
  gtk_box_pack_end(GTK_BOX(bar_), close_, FALSE, FALSE, 0);
  // Children are shown first so that a later gtk_widget_show(bar_) reveals them all; no_show_all
  // then keeps the window's own show_all from revealing the hidden bar.
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);

  // Every handler gets `this` as its data, which is what the destructor's disconnect-by-data
  // relies on to keep late signals off a destroyed bar.
  g_signal_connect(entry_, "changed", G_CALLBACK(on_changed), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(on_entry_key), this);
  g_signal_connect(entry_, "button-press-event", G_CALLBACK(on_entry_button), this);
  g_signal_connect(entry_, "notify::selection-bound", G_CALLBACK(on_selection_moved), this);
  g_signal_connect_swapped(previous_, "clicked",
                           G_CALLBACK(+[](FindBar* self) { self->previous(); }), this);
  g_signal_connect_swapped(next_, "clicked", G_CALLBACK(+[](FindBar* self) { self->next(); }),
                           this);
  g_signal_connect_swapped(close_, "clicked", G_CALLBACK(+[](FindBar* self) { self->close(); }),
                           this);
  // These answer searches and steps later, in the order they were asked; both handlers pop asked_.
  g_signal_connect(finder_, "found-text", G_CALLBACK(on_found), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

FindBar::~FindBar() {
  // The pending idle callback holds `this`, so it must go before the object does.
  if (reselect_source_) g_source_remove(reselect_source_);
  // Takes the current-match colour off the page if the bar is destroyed while open.
  mark_current_match(false);
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(entry_, this);
  for (GtkWidget* button : {previous_, next_, close_}) {
    g_signal_handlers_disconnect_by_data(button, this);
  }
}

// The content fills and expands the vertical box, and the bar is packed at the end, so it sits at
// the bottom and takes only its natural height.
GtkWidget* FindBar::wrap(GtkWidget* content) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(box), bar_, FALSE, FALSE, 0);
  gtk_widget_show(box);
  return box;
}

bool FindBar::is_open() const {
  return gtk_widget_get_visible(bar_);
}

std::string FindBar::status() const {
  return gtk_label_get_text(status_);
}

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(GTK_WIDGET(entry_));
  // Selected whatever the focus did before, so that typing replaces the old text.
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
  // Set after the select so that on_selection_moved will restore the whole selection if the page
  // takes it.
  keep_selected_ = true;
  mark_current_match(true);
  // Reopening with text still in the field searches for it again at once.
  search();
}

void FindBar::next() {
  // Stepping on a closed bar opens it instead, which starts a search rather than moving.
  if (!is_open()) return open();
  step(false);
}

void FindBar::previous() {
  if (!is_open()) return open();
  step(true);
}

void FindBar::close() {
  if (!is_open()) return;
  keep_selected_ = false;
  // Ends the search, so the engine clears its match highlight.
  webkit_find_controller_search_finish(finder_);
  mark_current_match(false);
  gtk_widget_hide(bar_);
  set_status("", false);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(entry_);
  // Both counters are zeroed, so a step taken before the search answers does not move the
  // position.
  current_ = total_ = 0;
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    set_status("", false);
    return;
  }
  // The engine starts at the page's selection (the last match, or where the user clicked):
  // without one it starts at the top, so the match it finds is the first.
  static constexpr char kUnselect[] = "getSelection().removeAllRanges();";
  webkit_web_view_evaluate_javascript(view_, kUnselect, -1, kFindWorld, nullptr, nullptr, nullptr,
                                      nullptr);
  // Queued before the request so that on_found pairs this answer with a search.
  asked_.push_back(Asked::Search);
  webkit_find_controller_search(finder_, text, kOptions, kMostMatches);
}

void FindBar::step(bool backwards) {
  const char* text = gtk_entry_get_text(entry_);
  if (!text || !*text) return;
  // With no known total the position stays put, but the engine is still asked to step.
  if (total_ > 0) {
    if (backwards) {
      // With 3 matches, going back from 1 gives 3; going forward from 3 gives 1.
      current_ = current_ <= 1 ? total_ : current_ - 1;
    } else {
      current_ = current_ >= total_ ? 1 : current_ + 1;
    }
  }
  // No count here: the engine's count takes the highlight off every match, and a step does not
  // put it back. The total is the search's.
  asked_.push_back(Asked::Step);
  if (backwards) {
    webkit_find_controller_search_previous(finder_);
  } else {
    webkit_find_controller_search_next(finder_);
  }
}

void FindBar::show_position() {
  // Nothing is shown until a search has counted matches; on_not_found writes its own text.
  if (total_ == 0) return;
  // For example, 40 matches with the third current show "3 of 40".
  const std::string all =
      total_ > kMostMatches ? "more than " + std::to_string(kMostMatches) : std::to_string(total_);
  set_status(std::to_string(current_) + " of " + all, false);
}

void FindBar::mark_current_match(bool on) {
  // The flag mirrors whether the sheet is in the content manager, so repeated calls neither add it
  // twice nor remove it when absent.
  if (on == marking_) return;
  marking_ = on;
  if (on) {
    webkit_user_content_manager_add_style_sheet(content_, current_style_.get());
  } else {
    webkit_user_content_manager_remove_style_sheet(content_, current_style_.get());
  }
}

// `failed` toggles GTK's error style class on the entry, and any other status removes it.
void FindBar::set_status(const std::string& text, bool failed) {
  gtk_label_set_text(status_, text.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(entry_));
  if (failed) {
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
  }
}

void FindBar::on_changed(GtkEditable*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

void FindBar::select_all_again() {
  // Only while the opening selection should be kept, and only when the field has no selection left
  // (get_selection_bounds returns FALSE then).
  if (keep_selected_ && !gtk_editable_get_selection_bounds(GTK_EDITABLE(entry_), nullptr, nullptr))
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::on_selection_moved(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  // At most one idle callback is pending; a non-zero id means one is already queued.
  if (!self->keep_selected_ || self->reselect_source_) return;
  // Not inside the change: it may come from the clipboard's hand-over to the page.
  self->reselect_source_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer owner) -> gboolean {
        auto* bar = static_cast<FindBar*>(owner);
        // Cleared first so that the destructor does not try to remove a source that has already
        // finished.
        bar->reselect_source_ = 0;
        bar->select_all_again();
        return G_SOURCE_REMOVE;
      },
      self, nullptr);
}

gboolean FindBar::on_entry_button(GtkWidget*, GdkEvent*, gpointer self) {
  // Returning FALSE lets the entry still handle the click and place the cursor.
  static_cast<FindBar*>(self)->keep_selected_ = false;  // the user places the cursor
  return FALSE;
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  // This key replaces the old text whatever took the selection since the bar opened.
  self->select_all_again();
  self->keep_selected_ = false;
  const bool shift = event->state & GDK_SHIFT_MASK;
  // Escape and the Enter keys are consumed (TRUE); any other key returns FALSE and reaches the
  // entry, whose "changed" signal starts a new search.
  switch (event->keyval) {
    case GDK_KEY_Escape:
      self->close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      shift ? self->previous() : self->next();
      return TRUE;
    default:
      return FALSE;
  }
}

void FindBar::on_found(WebKitFindController*, guint count, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  // An answer with nothing queued is taken as a search's, so its count is used.
  const Asked asked = self->asked_.empty() ? Asked::Search : self->asked_.front();
  if (!self->asked_.empty()) self->asked_.pop_front();
  // The queue is popped even when the answer is dropped, so later answers still pair with their
  // own requests.
  if (!self->is_open() || gtk_entry_get_text_length(self->entry_) == 0) return;  // too late
  // A search's answer sets the total and starts at match 1; a step's answer keeps the position
  // that step() already computed.
  if (asked == Asked::Search) {
    self->total_ = count;
    self->current_ = 1;
  } else if (self->total_ == 0) {
    // Found although the search found none: the page has changed since.
    self->total_ = count;
    self->current_ = 1;
  }
  self->show_position();
}

void FindBar::on_not_found(WebKitFindController*, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  // Popped like a found answer to keep the queue aligned with the requests.
  if (!self->asked_.empty()) self->asked_.pop_front();
  if (!self->is_open() || gtk_entry_get_text_length(self->entry_) == 0) return;
  // Zeroing the total means the next successful step's answer is taken as a fresh count.
  self->current_ = self->total_ = 0;
  self->set_status("No matches", true);
}

}  // namespace qv::shell::gtk
