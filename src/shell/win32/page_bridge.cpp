#include "shell/win32/page_bridge.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "shell/bridge/bridge_texts.h"
#include "shell/bridge/page_message.h"
#include "shell/common/url.h"
#include "shell/win32/bridge_script.h"

namespace qv::shell::win32 {

namespace {

using nlohmann::json;

// Bodies are judged by the core's decoder, which refuses those over the limit; up to three times
// the limit the id is still read, so that such a call is answered with the refusal.
constexpr std::size_t kLargestBodyRead = 3 * bridge::kMaxMessageBytes;
constexpr std::size_t kLongestStringId = 128;

constexpr const char* kSenderGone = "sent from a document that is gone";
constexpr const char* kFromErrorPage = "sent while the frame shows the engine's error page";

}  // namespace

DocumentOrigin origin_of(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return {};
  DocumentOrigin out;
  out.scheme = parsed->scheme;
  out.host = parsed->host;
  out.port = parsed->port ? static_cast<int>(*parsed->port) : -1;
  out.valid = !out.host.empty();
  return out;
}

PageBridge::PageBridge(std::string window_label) : window_label_(std::move(window_label)) {}

void PageBridge::document_committed(bool error_page) {
  ++document_;
  error_document_ = error_page;
}

Incoming PageBridge::receive(std::string_view source, std::string_view frame_url,
                             std::string body) const {
  if (error_document_) return Dropped{kFromErrorPage};
  const DocumentOrigin sender = origin_of(source);
  // An address of no origin is never the shown document's: a call from it is a remote page's,
  // judged by the core, unless the frame has moved to a real origin since.
  const DocumentOrigin shown = origin_of(frame_url);
  if (sender != shown) return Dropped{kSenderGone};

  Dispatch out;
  out.ticket.id_json = call_id_of(body);
  out.ticket.document = document_;
  out.ticket.sender = sender;
  PageMessage& message = out.message;
  message.window_label = window_label_;
  message.webview_label = window_label_;  // one web view per window, under the window's label
  message.frame_url = std::string(source);
  if (sender.valid) {
    message.frame_scheme = sender.scheme;
    message.frame_host = sender.host;
    message.frame_port = sender.port;
  }
  message.main_frame = true;
  message.body = std::move(body);
  return out;
}

std::optional<std::string> PageBridge::answer(const ReplyTicket& ticket, std::string_view frame_url,
                                              const PageReply& reply) const {
  if (!ticket.id_json) return std::nullopt;
  if (error_document_ || ticket.document != document_) return std::nullopt;
  if (origin_of(frame_url) != ticket.sender) return std::nullopt;
  return reply_message(*ticket.id_json, reply);
}

std::optional<std::string> call_id_of(std::string_view body) {
  if (body.size() > kLargestBodyRead) return std::nullopt;
  // Only the top level is kept: deeper values are discarded as they are parsed.
  json::parser_callback_t top_level_only = [](int depth, json::parse_event_t event, json&) {
    using E = json::parse_event_t;
    return !(depth >= 1 && (event == E::object_start || event == E::array_start));
  };
  json parsed;
  try {
    parsed = json::parse(body.begin(), body.end(), top_level_only, /*allow_exceptions=*/false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!parsed.is_object()) return std::nullopt;
  auto it = parsed.find("id");
  if (it == parsed.end()) return std::nullopt;
  if (it->is_string() && it->get_ref<const std::string&>().size() <= kLongestStringId) {
    return it->dump();
  }
  if (it->is_number_unsigned()) return it->dump();
  return std::nullopt;
}

std::string reply_message(std::string_view id_json, const PageReply& reply) {
  const bool well_formed = json::accept(reply.json.begin(), reply.json.end());
  std::string out = "{\"";
  out += kReplyKey;
  out += "\":";
  out += id_json;
  out += ",\"ok\":";
  out += well_formed && reply.ok ? "true" : "false";
  out += ",\"value\":";
  out += well_formed ? reply.json : bridge::to_json_string(bridge::kMalformedText);
  out += '}';
  return out;
}

}  // namespace qv::shell::win32
