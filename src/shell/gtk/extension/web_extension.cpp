// The web-process half of the command bridge. WebKit loads this module into every web process
// of the shell's context. It gives the main world of each frame one function that turns a call
// into a user message to the UI process and settles the page's promise with the reply.
//
// What the UI process learns about the sender comes from here, from WebKit's frame object, not
// from anything the page can write. A function value can outlive its document (another frame
// may keep it), so each one is tied to the document it was made for: calls through a function of
// a document that is gone are refused here and never reach the UI.

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "shell/gtk/bridge_protocol.h"

namespace {

namespace bridge = qv::shell::gtk::bridge;

// Which document of a frame is current: bumped each time the frame's main world gets a new
// global object. Kept as object data on the WebKitFrame.
constexpr const char* kGenerationKey = "qv-bridge-generation";
std::uintptr_t g_next_generation = 0;

// What a page function needs at call time. Weak references: the function may outlive both.
struct FunctionBinding {
  GWeakRef page;
  GWeakRef frame;
  std::uintptr_t generation;
};

void free_binding(gpointer data) {
  auto* binding = static_cast<FunctionBinding*>(data);
  g_weak_ref_clear(&binding->page);
  g_weak_ref_clear(&binding->frame);
  delete binding;
}

// The promise functions of one pending call, and the context they live in.
struct PendingCall {
  JSCValue* resolve;
  JSCValue* reject;
  ~PendingCall() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

void settle(JSCValue* function, JSCValue* value) {
  JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result) g_object_unref(result);
}

void reject_with_text(JSCValue* reject, const char* text) {
  JSCContext* context = jsc_value_get_context(reject);
  JSCValue* value = jsc_value_new_string(context, text);
  settle(reject, value);
  g_object_unref(value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    g_clear_error(&error);
    reject_with_text(call->reject, bridge::kNoReplyText);
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(bridge::kReplyParamsType))) {
    reject_with_text(call->reject, bridge::kMalformedText);
    g_object_unref(reply);
    return;
  }
  gboolean ok = FALSE;
  const char* json = nullptr;
  g_variant_get(params, "(b&s)", &ok, &json);
  JSCContext* context = jsc_value_get_context(call->resolve);
  JSCValue* value = jsc_value_new_from_json(context, json);
  // A JSON parse failure leaves an exception on the context; it belongs to us, not the page.
  jsc_context_clear_exception(context);
  if (!value) {
    reject_with_text(call->reject, bridge::kMalformedText);
  } else {
    settle(ok ? call->resolve : call->reject, value);
    g_object_unref(value);
  }
  g_object_unref(reply);
}

// The native half of the page function: (body text, resolve, reject).
void send_command(JSCValue* body, JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* binding = static_cast<FunctionBinding*>(data);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;

  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame));
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&binding->page));
  const bool current = frame && page &&
                       reinterpret_cast<std::uintptr_t>(g_object_get_data(
                           G_OBJECT(frame), kGenerationKey)) == binding->generation;
  if (!current) {
    reject_with_text(reject, bridge::kStaleText);
  } else if (!jsc_value_is_string(body)) {
    reject_with_text(reject, bridge::kMalformedText);
  } else {
    char* text = jsc_value_to_string(body);
    const std::size_t length = text ? std::strlen(text) : 0;
    const char* frame_uri = webkit_frame_get_uri(frame);
    if (!text || length > bridge::kMaxMessageBytes) {
      reject_with_text(reject, bridge::kTooLargeText);
    } else if (!g_utf8_validate(text, static_cast<gssize>(length), nullptr) || !frame_uri ||
               !g_utf8_validate(frame_uri, -1, nullptr)) {
      reject_with_text(reject, bridge::kMalformedText);
    } else {
      WebKitUserMessage* message = webkit_user_message_new(
          bridge::kInvokeMessageName, g_variant_new(bridge::kInvokeParamsType, text, frame_uri,
                                                    webkit_frame_is_main_frame(frame)));
      auto* call =
          new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
      webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
    }
    g_free(text);
  }
  if (frame) g_object_unref(frame);
  if (page) g_object_unref(page);
}

// Installs the page function from a script that keeps its own copies of what it uses, so that a
// page that replaces JSON or Promise later breaks only its own calls. The property can be
// neither replaced nor deleted.
constexpr const char* kInstallScript = R"JS((function (send, name) {
  'use strict';
  const P = Promise, stringify = JSON.stringify;
  let next = 0;
  Object.defineProperty(window, name, {
    value: function (cmd, args) {
      const id = ++next;
      return new P(function (resolve, reject) {
        send(stringify({ id: id, cmd: cmd, args: args === undefined ? {} : args }), resolve, reject);
      });
    },
    writable: false, enumerable: false, configurable: false
  });
}))JS";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  const std::uintptr_t generation = ++g_next_generation;
  g_object_set_data(G_OBJECT(frame), kGenerationKey, reinterpret_cast<gpointer>(generation));

  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* binding = new FunctionBinding{};
  g_weak_ref_init(&binding->page, page);
  g_weak_ref_init(&binding->frame, frame);
  binding->generation = generation;
  JSCValue* send =
      jsc_value_new_function(context, nullptr, G_CALLBACK(send_command), binding, free_binding,
                             G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* install = jsc_context_evaluate(context, kInstallScript, -1);
  if (install && jsc_value_is_function(install)) {
    JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, send, G_TYPE_STRING,
                                             bridge::kPageFunctionName, G_TYPE_NONE);
    if (done) g_object_unref(done);
  }
  jsc_context_clear_exception(context);
  if (install) g_object_unref(install);
  g_object_unref(send);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
