#pragma once
// The host half of the command bridge on Windows, apart from the engine's COM objects: what one
// web message becomes, and whether an answer may still go out.
//
// The sender of a call is the document the engine names as the message's Source, never what the
// frame shows when the message or the answer arrives. The frame may already show another
// document: a page that calls and then leaves, while the next document commits. So:
//   - a message whose Source is not of the origin the frame now shows, or that arrives while the
//     frame shows the engine's error page, comes from a document that is gone: it is not carried
//     out, and its answer would reach the wrong document, so none is sent;
//   - an answer goes out only while the frame still shows the document that sent the call.
// With the engine's 1.0 interfaces only the top-level document can post messages, so every
// sender is a main frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/backend.h"

namespace qv::shell::win32 {

// Scheme, host and port of an address, as the bridge compares documents; an address the URL
// parser refuses (about:blank, data:) has no origin and equals no other.
struct DocumentOrigin {
  std::string scheme;
  std::string host;
  int port = -1;
  bool valid = false;
  friend bool operator==(const DocumentOrigin&, const DocumentOrigin&) = default;
};
DocumentOrigin origin_of(std::string_view url);

// What a call's answer needs: where it goes and for which document.
struct ReplyTicket {
  std::optional<std::string> id_json;  // the page's call id as JSON; none: the call is not answered
  std::uint64_t document = 0;
  DocumentOrigin sender;
};

// A message for the core to judge, with its ticket.
struct Dispatch {
  PageMessage message;
  ReplyTicket ticket;
};
// A message that is not carried out and gets no answer.
struct Dropped {
  const char* reason;
};
using Incoming = std::variant<Dispatch, Dropped>;

class PageBridge {
 public:
  explicit PageBridge(std::string window_label);

  // A new document committed in the frame (the engine's ContentLoading), `error_page` when it is
  // the engine's error page. Only this changes the shown document: a navigation that ends
  // without one (a download, window.stop(), a cancelled or superseded one) leaves it, however
  // it completed.
  void document_committed(bool error_page);

  // One web message: `source` as the engine gives it, `frame_url` the address the frame shows
  // now, `body` the message text (the string posted, or the JSON of a non-string value).
  Incoming receive(std::string_view source, std::string_view frame_url, std::string body) const;

  // The message to post for `reply`, or none when the call's document is gone (or the call has
  // no id). `frame_url`: the address the frame shows at the moment of answering.
  std::optional<std::string> answer(const ReplyTicket& ticket, std::string_view frame_url,
                                    const PageReply& reply) const;

 private:
  std::string window_label_;
  std::uint64_t document_ = 0;   // bumped for every document the frame commits
  bool error_document_ = false;  // the frame shows the engine's error page
};

// The page's call id from a message body: a string of at most 128 bytes or a non-negative
// integer in the top-level object, as JSON text; none otherwise.
std::optional<std::string> call_id_of(std::string_view body);

// The host's answer message: {"qvBridgeReply": id, "ok": ..., "value": ...}. A reply value that
// is not valid JSON becomes the malformed-message refusal.
std::string reply_message(std::string_view id_json, const PageReply& reply);

}  // namespace qv::shell::win32
