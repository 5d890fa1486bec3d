// The web-process half of the command bridge. WebKit loads this module into every web process
// of the shell's context. It gives the main world of each frame one function that turns a call
// into a user message to the UI process and settles the page's promise with the reply.
//
// What the UI process learns about the sender comes from here, from WebKit's frame object, not
// from anything the page can write. A function value can outlive its document (another frame
// may keep it), so each one is tied to the document it was made for: calls through a function of
// a document that is gone are refused here and never reach the UI. The address sent with a call
// is that of the calling document as it was when its function was made. The frame's own address
// is no witness: once a navigation commits, the frame already names the next document while the
// old one still runs its pagehide and unload handlers and its timers.

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "shell/gtk/bridge_protocol.h"
#include "shell/gtk/gobject_ref.h"

namespace {

namespace bridge = qv::shell::gtk::bridge;

// Which document a frame shows is read from a world of our own, where pages cannot reach: each
// document's global object there gets a number of its own when its function is made. A
// document restored from the back-forward cache comes back with its global objects, and so
// with its number.
constexpr const char* kDocumentNumberKey = "qvDocumentNumber";
double g_next_document_number = 0;

WebKitScriptWorld* own_world() {
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

using qv::shell::gtk::GObjectRef;
using qv::shell::gtk::GText;
using JSCRef = GObjectRef<JSCValue>;

// The frame's current document as seen from our world: its global object there.
JSCRef own_world_global(WebKitFrame* frame) {
  auto context = GObjectRef<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, own_world()));
  return JSCRef::adopt(jsc_context_get_global_object(context.get()));
}

// The number of the frame's current document; -1 when it has none.
double current_document_number(WebKitFrame* frame) {
  const JSCRef global = own_world_global(frame);
  const auto number =
      JSCRef::adopt(jsc_value_object_get_property(global.get(), kDocumentNumberKey));
  return jsc_value_is_number(number.get()) ? jsc_value_to_double(number.get()) : -1;
}

// Numbers the frame's current document and gives its own address, read in our world before any
// script of the page has run. That address differs from the frame's for a page the engine made
// itself: an error page shown for a failed load names the address that failed, but is a
// document of its own.
std::string number_document(WebKitFrame* frame, double number) {
  const JSCRef global = own_world_global(frame);
  JSCContext* context = jsc_value_get_context(global.get());
  const auto value = JSCRef::adopt(jsc_value_new_number(context, number));
  jsc_value_object_set_property(global.get(), kDocumentNumberKey, value.get());
  const auto url = JSCRef::adopt(jsc_context_evaluate(context, "document.URL", -1));
  jsc_context_clear_exception(context);
  if (!url || !jsc_value_is_string(url.get())) return {};
  const GText text(jsc_value_to_string(url.get()));
  return text ? text.get() : "";
}

// What a URI's document may be compared by: scheme, host and port for an address with a host
// (letter case does not count there); the whole address for any other (about:, data:, blob:),
// so that two such documents are never taken for one another.
std::string origin_key(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  std::string key = std::string("whole:") + uri;
  if (host && *host) {
    const GText scheme(g_ascii_strdown(g_uri_get_scheme(parsed), -1));
    const GText lower_host(g_ascii_strdown(host, -1));
    key = std::string(scheme.get()) + "://" + lower_host.get() + ":" +
          std::to_string(g_uri_get_port(parsed));
  }
  if (parsed) g_uri_unref(parsed);
  return key;
}

// What a page function needs at call time. Weak references: the function may outlive both.
struct FunctionBinding {
  GWeakRef page;
  GWeakRef frame;
  double document_number;
  std::string document_uri;  // the calling document's address when its function was made
  std::string document_origin;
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
  // The calling document is still the frame's document, and the frame has not gone over to
  // another origin: a committed navigation names its target before the next document exists.
  const bool current = frame && page &&
                       current_document_number(frame) == binding->document_number &&
                       origin_key(webkit_frame_get_uri(frame)) == binding->document_origin;
  if (!current) {
    reject_with_text(reject, bridge::kStaleText);
  } else if (!jsc_value_is_string(body)) {
    reject_with_text(reject, bridge::kMalformedText);
  } else {
    char* text = jsc_value_to_string(body);
    const std::size_t length = text ? std::strlen(text) : 0;
    const char* frame_uri = binding->document_uri.c_str();
    if (!text || length > bridge::kMaxMessageBytes) {
      reject_with_text(reject, bridge::kTooLargeText);
    } else if (!g_utf8_validate(text, static_cast<gssize>(length), nullptr) ||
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
  const double number = ++g_next_document_number;
  const std::string address = number_document(frame, number);
  const std::string origin = origin_key(address.c_str());
  // A document that is not what its frame's address says gets no function.
  if (origin != origin_key(webkit_frame_get_uri(frame))) return;

  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* binding = new FunctionBinding{};
  g_weak_ref_init(&binding->page, page);
  g_weak_ref_init(&binding->frame, frame);
  binding->document_number = number;
  binding->document_uri = address;
  binding->document_origin = origin;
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
