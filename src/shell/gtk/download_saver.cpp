/*
 * Saves the web engine's downloads into the downloads folder and reports them to the bar of the
 * window that started them. Each download that starts becomes a Transfer, keyed by an increasing
 * id, and keeps references to its download and its view. A download becomes blocked when the
 * window's presses show the user did not ask for it. Choosing a destination cleans the suggested
 * name and reserves a partial file for the engine to write. Finishing moves that file to a free
 * name, and any failure deletes it. forget() ends a transfer at once but erases it from an idle
 * callback, outside the signal that is handling it.
 */
#include "shell/gtk/download_saver.h"

#include <glib/gstdio.h>

#include <utility>

#include "shell/gtk/download_names.h"
#include "shell/gtk/downloads_folder.h"
#include "shell/gtk/partial_file.h"

namespace qv::shell::gtk {
namespace {

// With no error, a generic reason is given. A cancel and a network cut get texts of their own, and
// any other error gives its own message.
std::string failure_text(const GError* error) {
  if (error == nullptr) return "the download failed";
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    return "the download was cancelled";
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
    return std::string("the connection failed before the end (") + error->message + ")";
  return error->message;
}

void remove_file(const std::filesystem::path& path) {
  // An empty path means no partial file was ever reserved.
  if (!path.empty()) g_unlink(path.c_str());
}

}  // namespace

// True only when it has turned the page's own main response, one the view cannot display, into a
// download. With false, the decision is left to the caller.
bool download_unshowable_response(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_mime_type_supported(response)) return false;
  // Only the page itself: a subframe's unshowable document is not the user's download.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  webkit_policy_decision_download(decision);
  return true;
}

DownloadSaver::DownloadSaver(WebKitWebContext* context, WindowOfView window_of_view)
    : context_(context), window_of_view_(std::move(window_of_view)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

// Disconnecting before the cancel keeps the cancel's "failed" signal from reaching a saver being
// destroyed. Only unfinished partial files are deleted.
DownloadSaver::~DownloadSaver() {
  g_signal_handlers_disconnect_by_data(context_, this);
  if (forget_source_) g_source_remove(forget_source_);
  for (auto& [id, transfer] : transfers_) {
    g_signal_handlers_disconnect_by_data(transfer->download.get(), this);
    if (!transfer->over) {
      webkit_download_cancel(transfer->download.get());
      remove_file(transfer->partial);
    }
  }
}

// This is a linear search. It gives nullptr for a download that was never seen here or has already
// been erased.
DownloadSaver::Transfer* DownloadSaver::transfer_of(WebKitDownload* download) {
  for (auto& [id, transfer] : transfers_) {
    if (transfer->download.get() == download) return transfer.get();
  }
  return nullptr;
}

DownloadBar* DownloadSaver::bar_of(const Transfer& transfer) const {
  // A download with no web view has no window, and so no bar.
  return transfer.view ? window_of_view_(transfer.view.get()).bar : nullptr;
}

void DownloadSaver::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<DownloadSaver*>(data);
  auto transfer = std::make_unique<Transfer>();
  transfer->id = self->next_id_++;
  transfer->download = GObjectRef<WebKitDownload>::retain(download);
  transfer->view = GObjectRef<WebKitWebView>::retain(webkit_download_get_web_view(download));
  if (transfer->view) {
    const ViewWindow window = self->window_of_view_(transfer->view.get());
    // A window without a press tracker blocks nothing.
    if (window.presses && !window.presses->take()) {
      transfer->blocked = true;
      // One line for them all, however many the page tries.
      if (window.bar) {
        window.bar->told(DownloadBar::kBlockedId, GTK_MESSAGE_WARNING,
                         "Further downloads from this page were blocked");
      }
    }
  }
  // All four handlers use self as their data, so forget() and the destructor can drop them in one
  // call.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received), self);
  self->transfers_.emplace(transfer->id, std::move(transfer));
}

gboolean DownloadSaver::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                              gpointer data) {
  auto* self = static_cast<DownloadSaver*>(data);
  Transfer* transfer = self->transfer_of(download);
  if (transfer == nullptr) return FALSE;
  // forget() disconnects before the cancel, so the cancel's failure is never handled or reported.
  if (transfer->blocked) {
    // No destination: the engine writes nothing anywhere.
    self->forget(*transfer);
    webkit_download_cancel(download);
    return TRUE;
  }
  transfer->name = safe_file_name(suggested ? suggested : "");
  auto folder = downloads_folder();
  // When the folder cannot be found, its error is carried into partial, and both cases fail in one
  // place.
  auto partial = folder ? reserve_partial_file(*folder, transfer->name)
                        : Result<std::filesystem::path>(Unexpected{folder.error()});
  if (!partial) {
    // fail() marks the transfer over and disconnects it before the cancel, so "cancelled" is not
    // reported on top of the real reason.
    self->fail(*transfer, partial.error().message);
    webkit_download_cancel(download);
    return TRUE;
  }
  transfer->folder = *folder;
  transfer->partial = *partial;
  GText uri(g_filename_to_uri(transfer->partial.c_str(), nullptr, nullptr));
  // The partial file is ours alone (made exclusively just now): the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  if (DownloadBar* bar = self->bar_of(*transfer)) {
    // The callback looks the id up when it is clicked, because the Transfer may have been erased
    // by then.
    bar->started(transfer->id, transfer->name, [self, id = transfer->id] {
      auto it = self->transfers_.find(id);
      if (it != self->transfers_.end() && !it->second->over)
        webkit_download_cancel(it->second->download.get());
    });
    // What arrived before the line was there.
    if (const guint64 received = webkit_download_get_received_data_length(download)) {
      WebKitURIResponse* response = webkit_download_get_response(download);
      // A content length of 0 means the size is unknown, and the bar shows only the bytes
      // received.
      bar->progressed(transfer->id, received,
                      response ? webkit_uri_response_get_content_length(response) : 0);
    }
  }
  return TRUE;
}

void DownloadSaver::fail(Transfer& transfer, const std::string& reason) {
  // The guard makes sure only the first failure is reported and the file is deleted only once.
  if (transfer.over) return;
  remove_file(transfer.partial);
  DownloadBar* bar = transfer.blocked ? nullptr : bar_of(transfer);  // said once, when blocked
  if (bar) {
    // A transfer that failed before it got a name is called "download".
    bar->failed(transfer.id, transfer.name.empty() ? "download" : transfer.name, reason);
  }
  forget(transfer);
}

void DownloadSaver::on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* self = static_cast<DownloadSaver*>(data);
  if (Transfer* transfer = self->transfer_of(download)) self->fail(*transfer, failure_text(error));
}

void DownloadSaver::on_finished(WebKitDownload* download, gpointer data) {
  // Also comes after "failed": only a download that has not failed is complete.
  auto* self = static_cast<DownloadSaver*>(data);
  Transfer* transfer = self->transfer_of(download);
  if (transfer == nullptr || transfer->over) return;
  // No destination was ever set, so there is no file to keep.
  if (transfer->partial.empty()) {
    self->fail(*transfer, "it had nowhere to go");
    return;
  }
  // The final path that move_to_free_name gives is what the bar shows. If the move fails, fail()
  // deletes the partial file.
  auto saved = move_to_free_name(transfer->partial, transfer->folder, transfer->name);
  if (!saved) {
    self->fail(*transfer, saved.error().message);
    return;
  }
  if (DownloadBar* bar = self->bar_of(*transfer)) bar->saved(transfer->id, *saved);
  self->forget(*transfer);
}

void DownloadSaver::on_received(WebKitDownload* download, guint64, gpointer data) {
  auto* self = static_cast<DownloadSaver*>(data);
  Transfer* transfer = self->transfer_of(download);
  // Data that arrives before a destination is set is reported from on_decide_destination instead.
  if (transfer == nullptr || transfer->over || transfer->partial.empty()) return;
  DownloadBar* bar = self->bar_of(*transfer);
  if (bar == nullptr) return;
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 size = response ? webkit_uri_response_get_content_length(response) : 0;
  bar->progressed(transfer->id, webkit_download_get_received_data_length(download), size);
}

// Marking the transfer over and disconnecting it take effect at once. The Transfer stays alive
// until the idle callback, because the caller may still be using it.
void DownloadSaver::forget(Transfer& transfer) {
  transfer.over = true;
  g_signal_handlers_disconnect_by_data(transfer.download.get(), this);
  if (forget_source_) return;
  forget_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DownloadSaver*>(data);
        self->forget_source_ = 0;
        // One pass erases every transfer ended since the last idle callback.
        std::erase_if(self->transfers_, [](const auto& entry) { return entry.second->over; });
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace qv::shell::gtk
