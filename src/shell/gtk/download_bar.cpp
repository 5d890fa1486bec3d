/*
 * Turns download events into info-bar lines inside one vertical box, with the "and N more" label
 * packed first so that it stands above them. Each line is kept in lines_ by id. An order number
 * decides which three lines show: line() makes a line, set() and show_text() fill it, and finish()
 * ends it. lay_out() runs after every change that adds, moves or removes a line. Progress is held
 * back by a timeout. Lines the user closes are destroyed later, from an idle callback, because
 * destroying them inside their own response signal is not done.
 */
#include "shell/gtk/download_bar.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/handed_program.h"

namespace qv::shell::gtk {
namespace {

// The newest three lines show, and the rest are counted in more_.
constexpr std::size_t kMostShown = 3;
// A download sends progress with every piece that arrives: the rows change at most this often.
constexpr guint kProgressEveryMs = 250;
// Positive response ids, apart from GTK's predefined ones (all negative), so the close button's
// response falls to the last case of on_response.
enum Response : gint { kCancel = 1, kOpenFolder = 2 };

std::string quoted(const std::string& name) {
  return "\u201C" + name + "\u201D";
}

std::string size_text(std::uint64_t bytes) {
  GText text(g_format_size(bytes));
  return text.get();
}

// With 512 bytes of 2048 this gives "… 512 bytes of 2.0 kB (25 %)"; with an unknown size (0), or
// more received than announced, only the amount received is shown.
std::string progress_text(const std::string& name, std::uint64_t received, std::uint64_t size) {
  std::string text = "Downloading " + quoted(name) + "\u2026 " + size_text(received);
  if (size > 0 && received <= size) {
    text += " of " + size_text(size) + " (" + std::to_string(received * 100 / size) + " %)";
  }
  return text;
}

}  // namespace

DownloadBar::DownloadBar()
    : box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)), more_(gtk_label_new("")) {
  g_object_ref_sink(box_);
  gtk_widget_set_no_show_all(box_, TRUE);
  // Above the lines: the ones it counts are older than those shown.
  gtk_label_set_xalign(GTK_LABEL(more_), 0);
  gtk_widget_set_margin_start(more_, 12);
  gtk_widget_set_margin_top(more_, 2);
  gtk_widget_set_margin_bottom(more_, 2);
  gtk_box_pack_start(GTK_BOX(box_), more_, FALSE, FALSE, 0);
}

// The sources are removed first because their callbacks use this object. Disconnecting keeps
// on_response from reaching a bar that is half destroyed.
DownloadBar::~DownloadBar() {
  if (remove_source_) g_source_remove(remove_source_);
  if (progress_source_) g_source_remove(progress_source_);
  // The window's destruction may have destroyed the lines already; our references keep them
  // valid to let go of.
  for (auto& [id, line] : lines_) {
    g_signal_handlers_disconnect_by_data(line.bar, this);
    gtk_widget_destroy(line.bar);
    g_object_unref(line.bar);
  }
  lines_.clear();
  gtk_widget_destroy(box_);
  g_object_unref(box_);
}

// A closed download under way gets no new line from its later progress or outcome. make_room()
// runs before the insertion, so the new line is not one of those it removes.
DownloadBar::Line* DownloadBar::line(Id id) {
  if (dismissed_.count(id)) return nullptr;
  auto it = lines_.find(id);
  if (it != lines_.end()) return &it->second;
  make_room();
  Line& made = lines_[id];
  made.order = next_order_++;
  made.bar = gtk_info_bar_new();
  g_object_ref_sink(made.bar);  // released in remove() or the destructor
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(made.bar), TRUE);
  made.label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(made.label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(made.label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(made.label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(made.bar))),
                    made.label);
  // on_response finds the line again through this id, which it reads back from the widget that
  // sent the signal.
  g_object_set_data(G_OBJECT(made.bar), "qv-download-id", GSIZE_TO_POINTER(id));
  g_signal_connect(made.bar, "response", G_CALLBACK(on_response), this);
  gtk_box_pack_start(GTK_BOX(box_), made.bar, FALSE, FALSE, 0);
  gtk_widget_show_all(made.bar);
  lay_out();
  return &made;
}

// The text is always stored, so it can come back after a folder error. It only reaches the label
// when no folder error stands in its place.
void DownloadBar::set(Line& line, GtkMessageType type, const std::string& text) {
  line.type = type;
  line.text = text;
  if (!line.showing_folder_error) show_text(line, type, text);
}

void DownloadBar::show_text(Line& line, GtkMessageType type, const std::string& text) {
  gtk_info_bar_set_message_type(GTK_INFO_BAR(line.bar), type);
  // Progress comes often: the label (and what reads it) hears only of changes.
  if (text != gtk_label_get_text(GTK_LABEL(line.label)))
    gtk_label_set_text(GTK_LABEL(line.label), text.c_str());
}

// Calling this again for the same id replaces the callback and text but adds no second Cancel
// button.
void DownloadBar::started(Id id, const std::string& name, std::function<void()> cancel) {
  Line* l = line(id);
  if (l == nullptr) return;
  l->cancel = std::move(cancel);
  l->name = name;
  set(*l, GTK_MESSAGE_INFO, "Downloading " + quoted(name) + "\u2026");
  if (!l->cancel_button)
    l->cancel_button = gtk_info_bar_add_button(GTK_INFO_BAR(l->bar), "Cancel", kCancel);
}

// The first report shows at once and starts a 250 ms timeout. Later reports only store their
// numbers until it fires; then every unfinished line with data is shown, and the next report
// starts over.
void DownloadBar::progressed(Id id, std::uint64_t received, std::uint64_t size) {
  auto it = lines_.find(id);
  if (it == lines_.end() || it->second.finished) return;
  it->second.received = received;
  it->second.size = size;
  if (progress_source_) return;  // shown when it fires
  show_progress(it->second);
  progress_source_ = g_timeout_add(
      kProgressEveryMs,
      [](gpointer owner) -> gboolean {
        auto* self = static_cast<DownloadBar*>(owner);
        self->progress_source_ = 0;
        for (auto& [line_id, l] : self->lines_) {
          if (!l.finished && l.received > 0) self->show_progress(l);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void DownloadBar::show_progress(Line& line) {
  set(line, GTK_MESSAGE_INFO, progress_text(line.name, line.received, line.size));
}

// Clearing cancel keeps a late click from cancelling a download that is already over. The Cancel
// button is destroyed here, and its bar owns it.
void DownloadBar::finish(Line& line) {
  line.finished = true;
  line.cancel = nullptr;
  if (line.cancel_button) gtk_widget_destroy(std::exchange(line.cancel_button, nullptr));
  // A hidden line gets a new order and moves to the end of the box, so that lay_out() shows it
  // among the newest three.
  if (!gtk_widget_get_visible(line.bar)) {
    // Out of sight behind newer lines: its outcome comes forward, as the newest line.
    line.order = next_order_++;
    gtk_box_reorder_child(GTK_BOX(box_), line.bar, -1);
    lay_out();
  }
}

// The erase both hides the outcome of a download the user closed and forgets its id, which no
// later event reuses. Since the id is no longer dismissed, line() makes or finds a line here and
// never returns nullptr.
void DownloadBar::saved(Id id, const std::filesystem::path& file) {
  if (dismissed_.erase(id)) return;
  Line* l = line(id);
  finish(*l);
  l->folder = file.parent_path();
  set(*l, GTK_MESSAGE_INFO,
      "Saved " + quoted(file.filename().string()) + " in " + l->folder.string());
  gtk_info_bar_add_button(GTK_INFO_BAR(l->bar), "Open folder", kOpenFolder);
}

void DownloadBar::failed(Id id, const std::string& name, const std::string& reason) {
  if (dismissed_.erase(id)) return;
  Line* l = line(id);
  finish(*l);
  set(*l, GTK_MESSAGE_ERROR, quoted(name) + " was not saved: " + reason);
}

// Called again with the same id (kBlockedId), it reuses that one line and brings it forward when
// hidden.
void DownloadBar::told(Id id, GtkMessageType type, const std::string& text) {
  if (dismissed_.erase(id)) return;
  Line* l = line(id);
  finish(*l);
  set(*l, type, text);
}

// The lines come in the map's order of ids, whether shown or hidden.
std::vector<std::string> DownloadBar::texts() const {
  std::vector<std::string> out;
  for (const auto& [id, l] : lines_) out.emplace_back(gtk_label_get_text(GTK_LABEL(l.label)));
  return out;
}

void DownloadBar::remove(Id id) {
  auto it = lines_.find(id);
  if (it == lines_.end()) return;
  GtkWidget* bar = it->second.bar;
  lines_.erase(it);
  g_signal_handlers_disconnect_by_data(bar, this);
  gtk_widget_destroy(bar);
  g_object_unref(bar);
  lay_out();
}

// Only finished lines give way, oldest order first. For example, with three lines of which one is
// finished, that one goes and the new line makes three. With three under way, none goes, and the
// fourth line hides the oldest behind "and 1 more".
void DownloadBar::make_room() {
  while (lines_.size() >= kMostShown) {
    auto oldest_finished = lines_.end();
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      if (it->second.finished &&
          (oldest_finished == lines_.end() || it->second.order < oldest_finished->second.order)) {
        oldest_finished = it;
      }
    }
    if (oldest_finished == lines_.end()) return;  // all under way: they all stay, counted
    remove(oldest_finished->first);
  }
}

// More lines than three: all but the newest three are hidden, and their count is written in more_.
void DownloadBar::lay_out() {
  std::vector<Line*> newest_first;
  for (auto& [id, l] : lines_) newest_first.push_back(&l);
  std::sort(newest_first.begin(), newest_first.end(),
            [](const Line* a, const Line* b) { return a->order > b->order; });
  for (std::size_t i = 0; i < newest_first.size(); ++i)
    gtk_widget_set_visible(newest_first[i]->bar, i < kMostShown);
  const std::size_t others =
      newest_first.size() > kMostShown ? newest_first.size() - kMostShown : 0;
  if (others > 0) {
    gtk_label_set_text(GTK_LABEL(more_), ("and " + std::to_string(others) + " more").c_str());
  }
  gtk_widget_set_visible(more_, others > 0);
  gtk_widget_set_visible(box_, !lines_.empty());
}

// Success clears the folder error on every line and restores the text each one stored. Failure
// replaces this line's text with a warning until some folder opens.
void DownloadBar::open_folder(Line& line) {
  GText uri(g_filename_to_uri(line.folder.c_str(), nullptr, nullptr));
  GErrorSlot error;
  // Through the display's launch context, so that the folder's window gets the focus.
  auto context = GObjectRef<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(box_)));
  gdk_app_launch_context_set_timestamp(context.get(), gtk_get_current_event_time());
  // A null uri (the path could not be turned into one) is reported as having no address.
  if (uri &&
      hand_to_default_program_now(uri.get(), G_APP_LAUNCH_CONTEXT(context.get()), error.out())) {
    // The folders open again: earlier failures no longer hold.
    for (auto& [id, l] : lines_) {
      if (std::exchange(l.showing_folder_error, false)) show_text(l, l.type, l.text);
    }
    return;
  }
  line.showing_folder_error = true;
  show_text(line, GTK_MESSAGE_WARNING,
            "Cannot open the folder " + line.folder.string() + ": " +
                (uri ? error.message() : std::string("it has no address")));
}

// The id comes from the widget's data. A response for a line already removed from lines_ does
// nothing.
void DownloadBar::on_response(GtkInfoBar* bar, gint response, gpointer data) {
  auto* self = static_cast<DownloadBar*>(data);
  const Id id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(bar), "qv-download-id"));
  auto it = self->lines_.find(id);
  if (it == self->lines_.end()) return;
  Line& l = it->second;
  if (response == kCancel) {
    // The exchange makes a second click on Cancel do nothing.
    if (auto cancel = std::exchange(l.cancel, nullptr)) cancel();  // reported back as failed()
    return;
  }
  if (response == kOpenFolder) {
    self->open_folder(l);
    return;
  }
  // Closed: gone from sight now, and destroyed from the loop, outside this signal of its own.
  // A download under way goes on without its line: what it becomes is not shown either.
  if (!l.finished) self->dismissed_.insert(id);
  gtk_widget_hide(GTK_WIDGET(bar));
  // Several closes before the idle callback runs are gathered in closed_ and removed together by a
  // single source.
  self->closed_.push_back(id);
  if (self->remove_source_ == 0) {
    self->remove_source_ = g_idle_add(
        [](gpointer owner) -> gboolean {
          auto* bar_of = static_cast<DownloadBar*>(owner);
          bar_of->remove_source_ = 0;
          for (Id closed : std::exchange(bar_of->closed_, {})) bar_of->remove(closed);
          return G_SOURCE_REMOVE;
        },
        self);
  }
}

}  // namespace qv::shell::gtk
