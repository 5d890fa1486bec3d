/*
 * Free functions that fill an AppBuilder one field at a time; the finished builder is later handed
 * whole to build_app. Null plugins and null handlers are skipped. The set_* calls overwrite their
 * single slot, so the last call wins, while the add_* calls append to a list.
 */
#include <algorithm>

#include "shell/acl/command_plugin.h"
#include "shell/app.h"

namespace qv::shell {

AppBuilder new_app_builder() {
  return AppBuilder{};
}

void add_plugin(AppBuilder& builder, std::unique_ptr<acl::CommandPlugin> plugin) {
  if (plugin == nullptr) return;
  // A plugin whose name was already added replaces the earlier one, so each name stays unique and
  // the newest plugin wins.
  std::erase_if(builder.plugins, [&](const auto& p) { return p->name() == plugin->name(); });
  builder.plugins.push_back(std::move(plugin));
}

void set_setup_hook(AppBuilder& builder, SetupHook hook) {
  builder.setup = hook;
}

void add_window_event_handler(AppBuilder& builder, WindowEventHandler handler) {
  if (handler != nullptr) builder.window_event_handlers.push_back(handler);
}

void add_page_load_handler(AppBuilder& builder, PageLoadHandler handler) {
  if (handler != nullptr) builder.page_load_handlers.push_back(handler);
}

void set_end_request_handler(AppBuilder& builder, EndRequestHandler handler) {
  builder.end_request_handler = handler;
}

void set_engine_failure_page(AppBuilder& builder, EngineFailurePage page) {
  builder.engine_failure_page = page;
}

}  // namespace qv::shell
