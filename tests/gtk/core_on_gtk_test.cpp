// The shell's core (runtime, plugins, command authority) on the GTK backend with the
// application's real context: what a page of each origin gets from the real command check.

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "desktop_fixture.h"
#include "launcher/assets/embedded_assets.h"
#include "shell/app.h"

namespace qv::shell::gtk::testing {
namespace {

using namespace std::chrono_literals;

// The test program's own pages, beside the application's start page.
constexpr const char* kWithRemoteFrame =
    R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body><script>
addEventListener('message', e => { document.title = 'frame:' + e.data; });
const frame = document.createElement('iframe');
frame.src = 'http://127.0.0.1:' + location.hash.slice(1) + '/frame-post.html';
document.body.appendChild(frame);
</script></body></html>)HTML";
constexpr const char* kInnerPost = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body><p>local frame</p><script>
window.__QV_INVOKE__('plugin:app|version', {}).then(
  v => parent.postMessage('resolved:' + JSON.stringify(v), '*'),
  e => parent.postMessage('refused:' + String(e), '*'));
</script></body></html>)HTML";

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                    text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                    &size, out.data()));
  out.resize(size);
  return out;
}

// The start page as the application embeds it, and the test pages; built once, kept for the
// process (an AssetTable refers to its data).
assets::AssetTable test_assets() {
  static const std::vector<std::uint8_t> with_remote_frame = brotli(kWithRemoteFrame);
  static const std::vector<std::uint8_t> inner_post = brotli(kInnerPost);
  static const std::vector<assets::AssetEntry> entries = [] {
    std::vector<assets::AssetEntry> list(launcher::make_embedded_assets().iter().begin(),
                                         launcher::make_embedded_assets().iter().end());
    list.push_back({"/with-remote-frame.html", with_remote_frame});
    list.push_back({"/inner-post.html", inner_post});
    return list;
  }();
  return assets::AssetTable(entries, {}, {});
}

// Handlers and the setup step are plain functions: they reach the test through these.
GtkBackend* g_backend = nullptr;
std::vector<PageLoadEvent> g_loads;      // finished loads
std::vector<PageLoadEvent> g_all_loads;  // every report: commits, failures, ends
std::vector<std::pair<std::string, WindowEvent::Kind>> g_events;
std::function<void(const AppHandle&)> g_scenario;
bool g_prevent_close = false;

Result<void> setup(App& app) {
  // The scenario pumps the loop itself; it runs from a task, after the ready step. `app` lives
  // only for this call: the task keeps the handle.
  g_backend->post([handle = get_app_handle(app)] { g_scenario(handle); });
  return {};
}
void on_load(const WebviewWindow& window, const PageLoadEvent& event) {
  if (window.label() != "main") return;
  g_all_loads.push_back(event);
  if (event.stage == PageLoadEvent::Stage::Finished) g_loads.push_back(event);
}

// The reports of `url` in order, as "commit", "commit (error page)", "fail" and "finish".
std::vector<std::string> reports_of(const std::string& url) {
  std::vector<std::string> seen;
  for (const auto& e : g_all_loads) {
    if (e.url != url) continue;
    switch (e.stage) {
      case PageLoadEvent::Stage::Committed:
        seen.push_back(e.engine_error_page ? "commit (error page)" : "commit");
        break;
      case PageLoadEvent::Stage::Failed:
        seen.push_back("fail");
        break;
      case PageLoadEvent::Stage::Finished:
        seen.push_back("finish");
        break;
    }
  }
  return seen;
}
void on_window_event(const WebviewWindow& window, const WindowEvent& event) {
  g_events.emplace_back(window.label(), event.kind);
  // As the launcher does while it is not quitting.
  if (event.kind == WindowEvent::Kind::CloseRequested && g_prevent_close) {
    event.close_request->prevent_close();
    (void)hide_window(window);
  }
}

int count_events(WindowEvent::Kind kind) {
  int n = 0;
  for (const auto& e : g_events) n += e.first == "main" && e.second == kind;
  return n;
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
  auto app = build_app(std::move(builder), config::build_context(test_assets()),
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

    ASSERT_TRUE(show_window(*window).ok());
    XProbe x;
    const unsigned long xid = xid_of(g_backend->native_window("main")->gtk_window());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));

    // A prevented close hides the window and keeps it.
    g_prevent_close = true;
    x.send_delete_window(xid);
    ASSERT_TRUE(pump_until([&] { return count_events(WindowEvent::Kind::CloseRequested) == 1; }));
    EXPECT_TRUE(pump_until([&] { return !x.viewable(xid); }));
    EXPECT_TRUE(g_backend->has_window("main"));
    EXPECT_EQ(count_events(WindowEvent::Kind::Destroyed), 0);
    ASSERT_TRUE(show_window(*window).ok());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));

    // Nobody prevents the close: the window goes and Destroyed reaches the handlers.
    g_prevent_close = false;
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

// The start page's moves and resizes keep the window on the screen (Xvfb's 1920 x 1080, no panel),
// also past the 32767 at which X coordinates wrap.
TEST(CoreOnGtk, StartPageMovesAndResizesKeepTheWindowOnTheScreen) {
  const int code = run_app_with([](const AppHandle& app) {
    ASSERT_TRUE(pump_until([] { return !g_loads.empty(); }));
    auto window = get_webview_window(app, "main");
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(show_window(*window).ok());
    XProbe x;
    const unsigned long xid = xid_of(g_backend->native_window("main")->gtk_window());
    ASSERT_TRUE(pump_until([&] { return x.viewable(xid); }));
    int screen_width = 0, screen_height = 0;
    x.screen_size(screen_width, screen_height);
    auto area = g_backend->work_area("main");
    ASSERT_TRUE(area.ok()) << area.error().message;
    EXPECT_EQ(area->x, 0);
    EXPECT_EQ(area->y, 0);
    EXPECT_EQ(area->width, screen_width);
    EXPECT_EQ(area->height, screen_height);

    // A resize keeps the window's place; the next move brings the whole of it back.
    struct Step {
      const char* call;
      int x, y, width, height;  // where X then shows the window
    };
    const Step steps[] = {
        {"plugin:window|set_position', { x: 50000, y: 50000 }", screen_width - 1280,
         screen_height - 800, 1280, 800},
        {"plugin:window|set_position', { x: 32768, y: -40000 }", screen_width - 1280, 0, 1280, 800},
        {"plugin:window|set_size', { width: 90000, height: 90000 }", screen_width - 1280, 0,
         screen_width, screen_height},
        {"plugin:window|set_position', { x: -50000, y: 50000 }", 0, 0, screen_width, screen_height},
        {"plugin:window|set_size', { width: 1000, height: 700 }", 0, 0, 1000, 700},
        {"plugin:window|set_position', { x: 100, y: 120 }", 100, 120, 1000, 700},
    };
    int round = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.call);
      const std::string done = "step " + std::to_string(++round) + ": ";
      const std::string script =
          "window.__QV_INVOKE__('" + std::string(step.call) + ").then(() => { document.title = '" +
          done + "moved'; }, e => { document.title = '" + done + "refused ' + e; })";
      ASSERT_TRUE(eval_script(*window, script).ok());
      ASSERT_TRUE(pump_until([&] { return title_of("main").rfind(done, 0) == 0; }));
      EXPECT_EQ(title_of("main"), done + "moved");
      int left = 0, top = 0, width = 0, height = 0;
      EXPECT_TRUE(pump_until([&] {
        return x.geometry(xid, left, top, width, height) && left == step.x && top == step.y &&
               width == step.width && height == step.height;
      })) << "the window is at "
          << left << "," << top << " " << width << "x" << height;
    }
    exit_app(app, 0);
  });
  EXPECT_EQ(code, 0);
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

// A loopback port that nothing listens on: the system's pick of a free one, let go again.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  EXPECT_NE(port, 0) << "no free port";
  return port;
}

// Each load's commit, then its end; a load that cannot connect is reported as failed, and the
// engine's page about it as its error page. load_own_page brings the start page back.
TEST(CoreOnGtk, LoadsReportTheirCommitTheirFailureAndTheirEnd) {
  RemoteServer server;
  const int code = run_app_with([&server](const AppHandle& app) {
    // The loop ends however the scenario leaves.
    struct Ender {
      const AppHandle& app;
      ~Ender() { exit_app(app, 0); }
    } ender{app};
    ASSERT_TRUE(pump_until([] { return !g_loads.empty(); }));
    auto window = get_webview_window(app, "main");
    ASSERT_TRUE(window.has_value());
    const std::string page = server.url("/title-report.html");
    ASSERT_TRUE(eval_script(*window, "window.location.replace('" + page + "')").ok());
    ASSERT_TRUE(pump_until([&] { return reports_of(page).size() == 2; }));
    EXPECT_EQ(reports_of(page), (std::vector<std::string>{"commit", "finish"}));

    const std::string refused = "http://127.0.0.1:" + std::to_string(free_port()) + "/";
    ASSERT_TRUE(eval_script(*window, "window.location.replace('" + refused + "')").ok());
    // The end of the failed load itself is reported for the address the window still shows;
    // the failure once the engine's page about it has loaded.
    ASSERT_TRUE(pump_until([&] { return reports_of(refused).size() == 3; }))
        << ::testing::PrintToString(reports_of(refused));
    EXPECT_EQ(reports_of(refused),
              (std::vector<std::string>{"commit (error page)", "finish", "fail"}));

    const std::string start = "quorvantelios://localhost/index.html";
    const std::size_t before = reports_of(start).size();
    ASSERT_TRUE(load_own_page(*window, "index.html").ok());
    ASSERT_TRUE(pump_until([&] { return reports_of(start).size() == before + 2; }));
    const auto after = reports_of(start);
    EXPECT_EQ(
        std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
        (std::vector<std::string>{"commit", "finish"}));
    EXPECT_TRUE(g_all_loads.back().own_origin);
  });
  EXPECT_EQ(code, 0);
}

TEST(CoreOnGtk, RemoteFrameInALocalPageAndLocalFrameInARemotePageAreRefused) {
  RemoteServer server;
  const int code = run_app_with([&server](const AppHandle& app) {
    ASSERT_TRUE(pump_until([] { return !g_loads.empty(); }));
    auto window = get_webview_window(app, "main");
    ASSERT_TRUE(window.has_value());
    const std::string port = std::to_string(server.port());
    ASSERT_TRUE(
        eval_script(*window, "location.replace('quorvantelios://localhost/with-remote-frame.html#" +
                                 port + "')")
            .ok());
    ASSERT_TRUE(pump_until([] { return title_of("main").rfind("frame:", 0) == 0; }));
    EXPECT_EQ(title_of("main"), "frame:refused:Command plugin:app|version not allowed by ACL");

    ASSERT_TRUE(
        eval_script(*window, "location.replace('" + server.url("/embeds-local-post.html") + "')")
            .ok());
    ASSERT_TRUE(pump_until([] {
      return title_of("main").rfind("frame:", 0) == 0 &&
             g_loads.back().url.find("127.0.0.1") != std::string::npos;
    }));
    EXPECT_EQ(title_of("main"), "frame:refused:Command plugin:app|version not allowed by ACL");
    exit_app(app, 0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qv::shell::gtk::testing
