#pragma once
// Every download of the web context (attachment responses, <a download>, blob: addresses) is
// saved the one way that loses nothing: into the Downloads folder under a free name, through a
// partial file of its own that takes the name only once complete; a failed or cancelled
// download leaves no file behind. The window it came from shows what happened in its bar, and
// decides whether the user asked for it (DownloadPresses): one nobody asked for is not saved.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/gtk/download_bar.h"
#include "shell/gtk/download_presses.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

// A response the page's frame cannot show (a type the engine has no viewer for) becomes a
// download, as in a browser, instead of being dropped without a word. True when `decision` was
// such a response and is now decided.
bool download_unshowable_response(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

class DownloadSaver {
 public:
  // What the saver needs of the window a download came from; both nullptr when that window is
  // gone (the download is saved all the same: it started while the window lived).
  struct ViewWindow {
    DownloadBar* bar = nullptr;
    DownloadPresses* presses = nullptr;
  };
  using WindowOfView = std::function<ViewWindow(WebKitWebView*)>;
  DownloadSaver(WebKitWebContext* context, WindowOfView window_of_view);
  // Cancels the downloads still under way and removes their partial files.
  ~DownloadSaver();
  DownloadSaver(const DownloadSaver&) = delete;
  DownloadSaver& operator=(const DownloadSaver&) = delete;

 private:
  struct Transfer {
    DownloadBar::Id id = 0;
    GObjectRef<WebKitDownload> download;
    GObjectRef<WebKitWebView> view;  // the view it came from, or none
    std::string name;                // the safe name it is saved under (before numbering)
    std::filesystem::path folder;
    std::filesystem::path partial;  // empty until the destination is chosen
    bool over = false;              // failed, cancelled or saved
    bool blocked = false;           // nobody asked for it: cancelled before anything is written
  };

  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);
  static void on_received(WebKitDownload* download, guint64, gpointer self);

  Transfer* transfer_of(WebKitDownload* download);
  DownloadBar* bar_of(const Transfer& transfer) const;
  void fail(Transfer& transfer, const std::string& reason);
  void forget(Transfer& transfer);  // once over; dropped from the loop, not inside its signal

  WebKitWebContext* context_;
  WindowOfView window_of_view_;
  DownloadBar::Id next_id_ = 1;
  std::map<DownloadBar::Id, std::unique_ptr<Transfer>> transfers_;
  guint forget_source_ = 0;
};

}  // namespace qv::shell::gtk
