#pragma once
// The bar at the foot of a window that tells the user what became of their downloads: one line
// per download, "Downloading ..." with the bytes received so far, then the name it was saved
// under with a button that opens the folder, or why it was not saved. At most three lines show,
// the newest; a last line counts the others ("and 2 more"). Each line stays until the user
// closes it (a download under way goes on, out of sight for good); the oldest finished lines
// give way when there are many.

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv::shell::gtk {

class DownloadBar {
 public:
  DownloadBar();
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  // The bar's widget, for the window to pack; hidden while it has no lines.
  GtkWidget* widget() const { return box_; }

  using Id = std::uint64_t;
  // Downloads count from 1; prints have their own ids from here.
  static constexpr Id kFirstPrintId = Id{1} << 62;
  // The one line that says downloads nobody asked for were not saved.
  static constexpr Id kBlockedId = Id{1} << 61;
  // A download under way; `cancel` is called when the user cancels it.
  void started(Id id, const std::string& name, std::function<void()> cancel);
  // `received` bytes of `size` (0: unknown) have arrived.
  void progressed(Id id, std::uint64_t received, std::uint64_t size);
  void saved(Id id, const std::filesystem::path& file);
  void failed(Id id, const std::string& name, const std::string& reason);
  // A line of its own that says `text`.
  void told(Id id, GtkMessageType type, const std::string& text);

  // The text of each line, oldest first, shown or not (for tests).
  std::vector<std::string> texts() const;

 private:
  struct Line {
    GtkWidget* bar = nullptr;  // in box_, with a reference of ours
    GtkWidget* label = nullptr;
    GtkWidget* cancel_button = nullptr;  // owned by bar, while the download is under way
    std::uint64_t order = 0;             // newer lines have higher ones
    bool finished = false;
    std::function<void()> cancel;
    std::string name;
    std::filesystem::path folder;
    // What the line says of its download; a failed "Open folder" shows in its place until
    // a folder opens.
    GtkMessageType type = GTK_MESSAGE_INFO;
    std::string text;
    bool showing_folder_error = false;
    std::uint64_t received = 0, size = 0;  // the latest progress, shown a few times a second
  };
  // The line of `id`, made when new; nullptr when the user closed it for good.
  Line* line(Id id);
  void set(Line& line, GtkMessageType type, const std::string& text);
  void show_text(Line& line, GtkMessageType type, const std::string& text);
  void finish(Line& line);
  void remove(Id id);
  void make_room();
  void lay_out();  // which lines show, and the count of the others
  void open_folder(Line& line);
  void show_progress(Line& line);
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);

  GtkWidget* box_;   // a reference of ours, so that it outlives its window's destruction order
  GtkWidget* more_;  // in box_: "and N more"
  std::map<Id, Line> lines_;
  std::set<Id> dismissed_;  // closed by the user while under way: not shown again
  std::uint64_t next_order_ = 0;
  std::vector<Id> closed_;  // closed by the user, destroyed from the loop
  guint remove_source_ = 0;
  guint progress_source_ = 0;  // while progress waits to be shown
};

}  // namespace qv::shell::gtk
