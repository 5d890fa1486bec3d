/*
 * Answers bridge messages from the web process. handle_bridge_message filters by name, and
 * decode_bridge_params validates the parameters and copies them into a PageMessage. The core's
 * answer comes back through a shared PendingReply that may be called from any thread, posting to
 * the loop thread when needed.
 */
#include "shell/gtk/page_bridge.h"

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "shell/gtk/bridge_protocol.h"
#include "shell/gtk/frame_origin.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

namespace {

void send_reply(WebKitUserMessage* message, const PageReply& reply) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(bridge::kReplyMessageName,
                                       g_variant_new(bridge::kReplyParamsType,
                                                     reply.ok ? TRUE : FALSE, reply.json.c_str())));
}

PageReply refusal(const char* text) {
  // The text becomes a JSON string literal: the text abc is sent as "abc", quotes included.
  return PageReply{false, nlohmann::json(text).dump()};
}

// Answers the message once; later answers are dropped. Unanswered, dropping the last copy
// releases the message and WebKit rejects the page's call as unhandled.
class PendingReply {
 public:
  explicit PendingReply(WebKitUserMessage* message)
      : message_(GObjectRef<WebKitUserMessage>::retain(message)) {}
  void answer(const PageReply& reply) {
    if (!message_) return;
    // A reply that is not valid text would fail in GVariant; refuse it instead.
    if (!g_utf8_validate(reply.json.data(), static_cast<gssize>(reply.json.size()), nullptr) ||
        std::memchr(reply.json.data(), '\0', reply.json.size())) {
      send_reply(message_.get(), refusal(bridge::kMalformedText));
    } else {
      send_reply(message_.get(), reply);
    }
    message_.reset();
  }

 private:
  GObjectRef<WebKitUserMessage> message_;
};

}  // namespace

Result<PageMessage> decode_bridge_params(GVariant* params, const std::string& window_label) {
  // The type check must come before g_variant_get so the format matches; the &s strings are
  // borrowed from params, which is why body is copied below.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(bridge::kInvokeParamsType))) {
    return fail(bridge::kMalformedText);
  }
  const char* body = nullptr;
  const char* frame_uri = nullptr;
  gboolean main_frame = FALSE;
  g_variant_get(params, "(&s&sb)", &body, &frame_uri, &main_frame);
  const std::size_t body_size = std::strlen(body);
  // The size limit comes before validation, so an oversized body is refused without scanning it.
  if (body_size > bridge::kMaxMessageBytes) return fail(bridge::kTooLargeText);
  if (!g_utf8_validate(body, static_cast<gssize>(body_size), nullptr) ||
      !g_utf8_validate(frame_uri, -1, nullptr)) {
    return fail(bridge::kMalformedText);
  }
  PageMessage page;
  page.window_label = window_label;
  page.webview_label = window_label;  // one web view per window, under the window's label
  page.frame_url = frame_uri;
  const FrameOrigin origin = parse_frame_origin(page.frame_url);
  page.frame_scheme = origin.scheme;
  page.frame_host = origin.host;
  page.frame_port = origin.port;
  page.main_frame = main_frame != FALSE;
  page.body.assign(body, body_size);
  return page;
}

bool handle_bridge_message(WebKitUserMessage* message, const BridgeTarget& target) {
  const char* name = webkit_user_message_get_name(message);
  if (!name || std::strcmp(name, bridge::kInvokeMessageName) != 0) return false;

  Result<PageMessage> page =
      decode_bridge_params(webkit_user_message_get_parameters(message), target.window_label);
  if (!page) {
    // A malformed bridge message is still the bridge's own, so it is refused here and true keeps
    // WebKit from answering it as unhandled.
    send_reply(message, refusal(page.error().message.c_str()));
    return true;
  }
  // Shared so that the callback and any posted closure hold the same PendingReply; the first
  // answer wins.
  auto pending = std::make_shared<PendingReply>(message);
  // post and on_loop_thread are copied so that the callback does not depend on target outliving
  // this call.
  auto post = target.post;
  auto on_loop_thread = target.on_loop_thread;
  target.events->on_page_message(*page, [pending, post, on_loop_thread](PageReply reply) {
    if (on_loop_thread()) {
      pending->answer(reply);
    } else {
      post([pending, reply = std::move(reply)] { pending->answer(reply); });
    }
  });
  return true;
}

}  // namespace qv::shell::gtk
