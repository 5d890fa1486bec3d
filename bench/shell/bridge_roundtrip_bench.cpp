// Command round trip through the GTK backend's bridge, from a page of the own origin to a
// BackendEvents that answers at once and back to the page's promise. Run under a display:
//   tests/gtk/xvfb_session.py -- qv_bench_shell_bridge [calls]
// Prints the median and tail of sequential calls and the throughput of one burst. The page
// awaits each sequential call before it sends the next, so the time between two arrivals here
// is one whole round trip; it is taken on this side because the page's clock is coarse (1 ms).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "config/window_settings.h"
#include "shell/app.h"
#include "shell/backend.h"

namespace {

constexpr const char* kPage =
    R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const calls = CALLS;
  const invoke = window.__QV_INVOKE__;
  for (let i = 0; i < 100; ++i) await invoke('plugin:bench|echo', { i: i });
  const sequentialStart = performance.now();
  for (let i = 0; i <= calls; ++i) await invoke('plugin:bench|echo', { seq: i });
  const sequentialMs = performance.now() - sequentialStart;
  const burstStart = performance.now();
  await Promise.all(Array.from({ length: calls }, (_, i) => invoke('plugin:bench|echo', { i: i })));
  const burstMs = performance.now() - burstStart;
  await invoke('bench_report', { sequentialMs: sequentialMs, burstMs: burstMs });
})();
</script></body></html>)HTML";

class BenchDriver : public qv::shell::BackendEvents {
 public:
  qv::shell::Backend* backend = nullptr;
  std::string page;
  int calls = 1000;
  std::vector<std::chrono::steady_clock::time_point> arrivals;

  void on_loop_ready() override {
    qv::shell::context::WindowSettings settings;
    settings.visible = true;
    auto created = backend->create_window(settings, "bench.html");
    if (!created) {
      std::fprintf(stderr, "%s\n", created.error().message.c_str());
      backend->quit(1);
    }
  }
  bool on_close_requested(std::string_view) override { return true; }
  void on_window_event(std::string_view, const qv::shell::WindowEvent&) override {}
  void on_page_load_finished(std::string_view, const qv::shell::PageLoadEvent&) override {}
  void on_menu_event(const qv::shell::MenuEvent&) override {}
  void on_tray_icon_event(std::string_view, const qv::shell::TrayIconEvent&) override {}
  void on_page_message(const qv::shell::PageMessage& message,
                       std::function<void(qv::shell::PageReply)> reply) override {
    const auto body = nlohmann::json::parse(message.body, nullptr, false);
    if (body.is_object() && body.value("cmd", "") == "bench_report") {
      report(body["args"]);
      reply({true, "null"});
      backend->quit(0);
      return;
    }
    // What the core's decoder and a trivial command cost is not measured here: transport only.
    if (body.is_object() && body["args"].contains("seq"))
      arrivals.push_back(std::chrono::steady_clock::now());
    reply({true, R"({"ok":true})"});
  }
  std::optional<Asset> serve_own_origin(std::string_view) override {
    return Asset{std::vector<std::uint8_t>(page.begin(), page.end()), "text/html"};
  }

 private:
  void report(const nlohmann::json& args) {
    std::vector<double> times;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      times.push_back(
          std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    if (n == 0) return;
    auto at = [&](double q) {
      return times[static_cast<std::size_t>(q * static_cast<double>(n - 1))];
    };
    const double sequential = args["sequentialMs"].get<double>();  // page clock: for the mean
    const double burst = args["burstMs"].get<double>();
    std::printf(
        "bridge round trip, %zu sequential calls: median %.3f ms, p90 %.3f ms, p99 %.3f ms, "
        "mean %.3f ms (%.0f calls/s)\n",
        n, at(0.5), at(0.9), at(0.99), sequential / static_cast<double>(n),
        static_cast<double>(n) * 1000.0 / sequential);
    std::printf("bridge burst of %d concurrent calls: %.1f ms (%.0f calls/s)\n", calls, burst,
                calls * 1000.0 / burst);
  }
};

}  // namespace

int main(int argc, char** argv) {
  BenchDriver driver;
  if (argc > 1) driver.calls = std::max(1, std::atoi(argv[1]));
  driver.page = kPage;
  driver.page.replace(driver.page.find("CALLS"), 5, std::to_string(driver.calls));
  auto backend = qv::shell::make_platform_backend();
  if (!backend) {
    std::fprintf(stderr, "%s\n", backend.error().message.c_str());
    return 1;
  }
  driver.backend = backend->get();
  return (*backend)->run(driver);
}
