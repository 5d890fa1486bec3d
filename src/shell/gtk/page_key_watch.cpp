/*
 * Reports Alt+Left and Alt+Right presses that the page left unhandled. A user script injected at
 * document start in every frame listens in the capture phase and posts the key name to a message
 * handler registered in the same script world. on_message maps that name to a GDK keyval and calls
 * unhandled with the Alt modifier.
 */
#include "shell/gtk/page_key_watch.h"

#include <string>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

// The script and its handler share this world, so the script reaches
// window.webkit.messageHandlers.qvUnhandledKey through it.
constexpr const char* kWorld = "quorvantelios-browser-keys";
constexpr const char* kHandler = "qvUnhandledKey";

// The page's own listeners may come later than ours, so the verdict is read once the event's
// dispatch is over: defaultPrevented then holds what every listener did.
constexpr const char* kScript = R"JS((() => {
  const report = window.webkit.messageHandlers.qvUnhandledKey;
  addEventListener('keydown', (event) => {
    if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return;
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    setTimeout(() => { if (!event.defaultPrevented) report.postMessage(event.key); }, 0);
  }, true);
})();)JS";

}  // namespace

PageKeyWatch::PageKeyWatch(WebKitWebView* view,
                           std::function<void(guint keyval, GdkModifierType)> unhandled)
    : content_(webkit_web_view_get_user_content_manager(view)), unhandled_(std::move(unhandled)) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_, kHandler, kWorld);
}

PageKeyWatch::~PageKeyWatch() {
  // Disconnecting first means no message reaches this object while the handler is being
  // unregistered.
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kHandler,
                                                                         kWorld);
}

void PageKeyWatch::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The script posts only strings; any other value is ignored.
  if (!jsc_value_is_string(value)) return;
  GText key(jsc_value_to_string(value));
  const std::string_view name = key.get();
  const guint keyval = name == "ArrowLeft"    ? GDK_KEY_Left
                       : name == "ArrowRight" ? GDK_KEY_Right
                                              : 0;
  if (keyval) static_cast<PageKeyWatch*>(self)->unhandled_(keyval, GDK_MOD1_MASK);
}

}  // namespace qv::shell::gtk
