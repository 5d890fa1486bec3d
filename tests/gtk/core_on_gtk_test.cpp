// The shell's core (runtime, plugins, command authority) on the GTK backend with the
// application's real context: what a page of each origin gets from the real command check.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "desktop_fixture.h"
#include "launcher/assets/embedded_assets.h"
#include "shell/app.h"

namespace qv::shell::gtk::testing {
namespace {

using namespace std::chrono_literals;

// Handlers and the setup step are plain functions: they reach the test through these.
GtkBackend* g_backend = nullptr;
std::vector<PageLoadEvent> g_loads;
std::vector<std::pair<std::string, WindowEvent::Kind>> g_events;
std::function<void(const AppHandle&)> g_scenario;

Result<void> setup(App& app) {
  // The scenario pumps the loop itself; it runs from a task, after the ready step. `app` lives
  // only for this call: the task keeps the handle.
  g_backend->post([handle = get_app_handle(app)] { g_scenario(handle); });
  return {};
}
void on_load(const WebviewWindow& window, const PageLoadEvent& event) {
  if (window.label() == "main") g_loads.push_back(event);
}
void on_window_event(const WebviewWindow& window, const WindowEvent& event) {
  g_events.emplace_back(window.label(), event.kind);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

std::string title_of(const char* label) {
  NativeWindow* window = g_backend->native_window(label);
  const char* title = window ? webkit_web_view_get_title(window->web_view()) : nullptr;
  return title ? title : "";
}

// Runs `scenario` inside the real application; returns the loop's exit code.
int run_app_with(std::function<void(const AppHandle&)> scenario) {
  auto backend = make_platform_backend();
  EXPECT_TRUE(backend.ok()) << backend.error().message;
  if (!backend) return -1;
  g_backend = dynamic_cast<GtkBackend*>(backend->get());
  g_scenario = std::move(scenario);
  AppBuilder builder = new_app_builder();
  set_setup_hook(builder, setup);
  add_page_load_handler(builder, on_load);
  add_window_event_handler(builder, on_window_event);
  auto app = build_app(std::move(builder), config::build_context(launcher::make_embedded_assets()),
                       std::move(backend).value());
  EXPECT_TRUE(app.ok());
  if (!app) return -1;
  return run_app_returning(std::move(app).value());
}

constexpr const char* kCallsFromThePage = R"JS((async () => {
  const r = {};
  try { r.version = await window.__QV_INVOKE__('plugin:app|version', {}); } catch (e) { r.version = 'refused: ' + e; }
  try { r.size = await window.__QV_INVOKE__('plugin:window|inner_size', {}); } catch (e) { r.size = 'refused: ' + e; }
  try { await window.__QV_INVOKE__('plugin:window|close', {}); r.close = 'resolved'; } catch (e) { r.close = String(e); }
  try { await window.__QV_INVOKE__('plugin:window|show', { label: 1, extra: [] }); r.bad = 'resolved'; } catch (e) { r.bad = 'rejected'; }
  document.title = 'done:' + JSON.stringify(r);
})())JS";

TEST(CoreOnGtk, StartPageCommandsPassTheRealCheckAndCloseDestroys) {
  const int code = run_app_with([](const AppHandle& app) {
    ASSERT_TRUE(pump_until([] { return !g_loads.empty(); }));
    EXPECT_EQ(g_loads[0].url, "quorvantelios://localhost/index.html");
    EXPECT_TRUE(g_loads[0].own_origin);
    auto window = get_webview_window(app, "main");
    ASSERT_TRUE(window.has_value());
    auto state = g_backend->window_state("main");
    ASSERT_TRUE(state.ok());
    EXPECT_FALSE(state->visible) << "window main starts hidden";

    ASSERT_TRUE(eval_script(*window, kCallsFromThePage).ok());
    ASSERT_TRUE(pump_until([] { return title_of("main").rfind("done:", 0) == 0; }));
    const auto r = nlohmann::json::parse(title_of("main").substr(5));
    EXPECT_EQ(r["version"], "0.1.28");
    EXPECT_EQ(r["size"]["width"], 1280);
    EXPECT_EQ(r["size"]["height"], 800);
    EXPECT_EQ(r["close"], "Command plugin:window|close not allowed by ACL");
    EXPECT_EQ(r["bad"], "rejected");

    // Nobody prevents the close: the window goes and Destroyed reaches the handlers.
    ASSERT_TRUE(show_window(*window).ok());
    XProbe x;
    const unsigned long xid = xid_of(g_backend->native_window("main")->gtk_window());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));
    x.send_delete_window(xid);
    ASSERT_TRUE(pump_until([] {
      for (const auto& [label, kind] : g_events) {
        if (label == "main" && kind == WindowEvent::Kind::Destroyed) return true;
      }
      return false;
    }));
    EXPECT_FALSE(g_backend->has_window("main"));
  });
  EXPECT_EQ(code, 0) << "the last window gone, the loop ends with 0";
}

TEST(CoreOnGtk, RemotePageIsRefusedEveryCommand) {
  RemoteServer server;
  const int code = run_app_with([&server](const AppHandle& app) {
    ASSERT_TRUE(pump_until([] { return !g_loads.empty(); }));
    auto window = get_webview_window(app, "main");
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(
        eval_script(*window, "window.location.replace('" + server.url("/title-report.html") + "')")
            .ok());
    ASSERT_TRUE(pump_until([] {
      return title_of("main").rfind("refused:", 0) == 0 ||
             title_of("main").rfind("resolved:", 0) == 0;
    }));
    EXPECT_EQ(title_of("main"), "refused:Command plugin:app|version not allowed by ACL");
    EXPECT_FALSE(g_loads.back().own_origin);
    exit_app(app, 0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qv::shell::gtk::testing
