/*
 * Public operations on an app, its windows, menus and tray, each forwarded to the Runtime reached
 * through the app handle. Window operations go through Runtime::window_operation, which runs them
 * at once on the loop thread or posts them from other threads. A posted operation reports success
 * before its work has happened. Menu and tray input is checked here, before the runtime sees it.
 */
#include <system_error>

#include "shell/app.h"
#include "shell/core/context_access.h"
#include "shell/core/process_info.h"
#include "shell/core/runtime.h"

namespace qv::shell {

AppHandle get_app_handle(const App& app) {
  return app.handle();
}

std::optional<WebviewWindow> get_webview_window(const AppHandle& app, std::string_view label) {
  // A window handle is made only while the runtime lists the label as one of its windows.
  if (!app.runtime().has_window(label)) return std::nullopt;
  return WebviewWindow(app, std::string(label));
}

std::optional<WebviewWindow> get_webview_window(const App& app, std::string_view label) {
  return get_webview_window(app.handle(), label);
}

Result<void> show_window(const WebviewWindow& window) {
  return window.app().runtime().window_operation(
      window.label(), [](Backend& b, const std::string& label) { return b.show_window(label); });
}

Result<void> hide_window(const WebviewWindow& window) {
  return window.app().runtime().window_operation(
      window.label(), [](Backend& b, const std::string& label) { return b.hide_window(label); });
}

Result<void> focus_window(const WebviewWindow& window) {
  return window.app().runtime().window_operation(
      window.label(), [](Backend& b, const std::string& label) { return b.focus_window(label); });
}

Result<void> set_window_title(const WebviewWindow& window, std::string_view title) {
  return window.app().runtime().window_operation(
      window.label(), [title = std::string(title)](Backend& b, const std::string& label) {
        return b.set_window_title(label, title);
      });
}

Result<void> eval_script(const WebviewWindow& window, std::string script) {
  return window.app().runtime().window_operation(
      window.label(), [script = std::move(script)](Backend& b, const std::string& label) {
        return b.eval_script(label, script);
      });
}

Result<void> write_page(const WebviewWindow& window, std::string script) {
  // This goes through the runtime rather than eval_script, so that the window's recovery record
  // learns the written document and can write it again after the engine's process ends.
  return window.app().runtime().write_page(window.label(), std::move(script));
}

Result<void> load_own_page(const WebviewWindow& window, std::string_view path) {
  return window.app().runtime().window_operation(
      window.label(), [path = std::string(path)](Backend& b, const std::string& label) {
        return b.load_url(label, b.own_origin_url(path));
      });
}

void exit_app(const AppHandle& app, int code) {
  app.runtime().request_exit(code);
}

Result<MenuItem> make_menu_item(const App&, std::string id, std::string label, bool enabled) {
  // An empty id is refused; the label may be empty.
  if (id.empty()) return fail("a menu item needs an id");
  return MenuItem{std::move(id), std::move(label), enabled};
}

Result<Menu> make_menu(const App&, std::vector<MenuItem> items) {
  // Each pair is compared once, so the duplicate reported is the first one found in item order.
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      // Menu events carry only the id: two items with one id could not be told apart.
      if (items[i].id == items[j].id)
        return fail("two menu items have the id \"" + items[i].id + "\"");
    }
  }
  return Menu{std::move(items)};
}

TrayBuilder new_tray_builder() {
  return TrayBuilder{};
}

void set_tray_image(TrayBuilder& builder, Image image) {
  // An image whose pixels do not match its size cannot be drawn: the icon goes without one.
  const auto expected = std::uint64_t{image.width} * image.height * 4;
  // A rejected image is dropped silently, and any image set earlier stays in place.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) return;
  builder.image = std::move(image);
}

void set_tray_menu(TrayBuilder& builder, Menu menu) {
  builder.menu = std::move(menu);
}
void set_tray_menu_on_left_click(TrayBuilder& builder, bool on) {
  builder.menu_on_left_click = on;
}
void set_tray_menu_event_handler(TrayBuilder& builder, MenuEventHandler handler) {
  builder.on_menu_event = handler;
}
void set_tray_icon_event_handler(TrayBuilder& builder, TrayIconEventHandler handler) {
  builder.on_icon_event = handler;
}

Result<TrayHandle> build_tray_icon(TrayBuilder builder, const App& app) {
  return app.handle().runtime().add_tray(std::move(builder));
}

bool tray_is_reachable(const AppHandle& app) {
  return app.runtime().tray_reachable();
}

std::optional<Image> get_default_window_icon(const App& app) {
  return core::default_window_icon(app.handle().runtime().context());
}

Result<std::filesystem::path> resolve_resource_dir(const App& app) {
  auto exe = app.handle().runtime().executable_path();
  // The executable path was resolved once, when the runtime was built, and its error is passed on
  // unchanged. Resources are looked up in the executable's own folder.
  if (!exe) return Unexpected{exe.error()};
  return exe->parent_path();
}

Result<std::filesystem::path> resolve_app_log_dir(const App& app) {
  auto data = core::user_data_dir();
  if (!data) return Unexpected{data.error()};
  // The result has the form <data folder>/<identifier>/logs. The folder is only named here, not
  // created.
  return *data / core::identifier(app.handle().runtime().context()) / "logs";
}

std::string package_version(const App& app) {
  return core::package_version(app.handle().runtime().context());
}

Result<std::thread> spawn_thread(std::function<void()> body) {
  try {
    // std::thread reports a start failure by throwing system_error, which becomes a failed Result
    // here. On success the caller owns the thread and has to join or detach it.
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    return fail(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace qv::shell
