#pragma once
// The bar at the foot of a window that tells the user what became of their downloads: one line
// per download, "Downloading ...", then the name it was saved under with a button that opens
// the folder, or why it was not saved. Each line stays until the user closes it; the oldest
// finished lines give way when there are many.

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
  // A download under way; `cancel` is called when the user cancels it.
  void started(Id id, const std::string& name, std::function<void()> cancel);
  void saved(Id id, const std::filesystem::path& file);
  void failed(Id id, const std::string& name, const std::string& reason);
  // A line of its own that says `text`.
  void told(Id id, GtkMessageType type, const std::string& text);

  // The text of each line, oldest first (for tests).
  std::vector<std::string> texts() const;

 private:
  struct Line {
    GtkWidget* bar = nullptr;  // in box_, with a reference of ours
    GtkWidget* label = nullptr;
    GtkWidget* cancel_button = nullptr;  // owned by bar, while the download is under way
    bool finished = false;
    std::function<void()> cancel;
    std::filesystem::path folder;
  };
  Line& line(Id id);
  void set(Line& line, GtkMessageType type, const std::string& text);
  void finish(Line& line);
  void remove(Id id);
  void make_room();
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);

  GtkWidget* box_;  // a reference of ours, so that it outlives its window's destruction order
  std::map<Id, Line> lines_;
  std::vector<Id> closed_;  // closed by the user, destroyed from the loop
  guint remove_source_ = 0;
};

}  // namespace qv::shell::gtk
