// Bringing a window back after its web engine's process ended: the plan from what the window
// showed, the rule against a page that takes the engine down at once, and the core carrying
// the plans out on the headless backend.
#include "shell/core/page_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell_test_support.h"

namespace qv::shell {
namespace {

using core::PageRecovery;
using namespace std::chrono_literals;

constexpr const char* kStart = "quorvantelios://localhost/index.html";
constexpr const char* kServer = "http://127.0.0.1:3000/invoices?id=7";
constexpr const char* kErrorPage = "document.write('couldn\\'t start')";
constexpr const char* kFailurePage = "document.write('engine keeps failing')";

// One step of a window's life; each case is a list of them.
struct Step {
  enum Kind { Load, Write, End } kind;
  std::string text;  // Load: the address; Write: the script
  std::chrono::seconds at{0};
};
struct Expected {
  std::optional<std::string> url;  // nothing: no plan at all
  std::optional<std::string> write_after_load;
  bool gave_up = false;
};
struct Case {
  const char* name;
  std::vector<Step> steps;  // the last one is the End whose plan is checked
  Expected plan;
};

bool own(const std::string& url) {
  return url.rfind("quorvantelios://", 0) == 0;
}

TEST(PageRecovery, PlansFromWhatTheWindowShowed) {
  const std::vector<Case> cases = {
      {"the start page while the server starts",
       {{Step::Load, kStart}, {Step::End, ""}},
       {kStart, std::nullopt, false}},
      {"the start page with the start-up's error page",
       {{Step::Load, kStart}, {Step::Write, kErrorPage}, {Step::End, ""}},
       {kStart, kErrorPage, false}},
      {"the server's page, after the start page",
       {{Step::Load, kStart}, {Step::Load, kServer}, {Step::End, ""}},
       {kServer, std::nullopt, false}},
      {"an error page written, then the user's Try again reloaded the start page",
       {{Step::Load, kStart}, {Step::Write, kErrorPage}, {Step::Load, kStart}, {Step::End, ""}},
       {kStart, std::nullopt, false}},
      {"before any load finished", {{Step::End, ""}}, {kStart, std::nullopt, false}},
      {"the error page written before the start page's first load finished",
       {{Step::Write, kErrorPage}, {Step::Load, kStart}, {Step::End, ""}},
       {kStart, kErrorPage, false}},
      {"a second end while the recovery's load is under way",
       {{Step::Load, kServer}, {Step::End, ""}, {Step::End, "", 1s}},
       {kStart, kFailurePage, true}},
      {"a second end right after the server's page came back",
       {{Step::Load, kServer}, {Step::End, ""}, {Step::Load, kServer, 1s}, {Step::End, "", 3s}},
       {kStart, kFailurePage, true}},
      {"a second end long after the page came back is a recovery again",
       {{Step::Load, kServer}, {Step::End, ""}, {Step::Load, kServer, 1s}, {Step::End, "", 60s}},
       {kServer, std::nullopt, false}},
      {"the error page came back, then the engine ended again at once",
       {{Step::Load, kStart},
        {Step::Write, kErrorPage},
        {Step::End, ""},
        {Step::Load, kStart, 1s},
        {Step::End, "", 2s}},
       {kStart, kFailurePage, true}},
      {"the failure page itself ended at once: left as it is",
       {{Step::Load, kServer},
        {Step::End, ""},
        {Step::End, "", 1s},
        {Step::Load, kStart, 2s},
        {Step::End, "", 3s}},
       {std::nullopt, std::nullopt, false}},
      {"the failure page ended long after it was shown: it is brought back",
       {{Step::Load, kServer},
        {Step::End, ""},
        {Step::End, "", 1s},
        {Step::Load, kStart, 2s},
        {Step::End, "", 100s}},
       {kStart, kFailurePage, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageRecovery recovery(kStart);
    const auto t0 = PageRecovery::Clock::time_point{} + 1000s;
    std::optional<PageRecovery::Plan> plan;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Load:
          (void)recovery.load_finished(step.text, own(step.text), t0 + step.at);
          break;
        case Step::Write:
          recovery.page_written(step.text);
          break;
        case Step::End:
          plan = recovery.engine_ended(t0 + step.at, kFailurePage);
          break;
      }
    }
    if (!c.plan.url) {
      EXPECT_FALSE(plan.has_value());
      continue;
    }
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->url, *c.plan.url);
    EXPECT_EQ(plan->write_after_load, c.plan.write_after_load);
    EXPECT_EQ(plan->gave_up, c.plan.gave_up);
  }
}

TEST(PageRecovery, TheRecoveryLoadWritesThePageAgainAndIsMarkedRestored) {
  PageRecovery recovery(kStart);
  const auto t0 = PageRecovery::Clock::time_point{} + 1000s;
  (void)recovery.load_finished(kStart, true, t0);
  recovery.page_written(kErrorPage);
  ASSERT_TRUE(recovery.engine_ended(t0 + 1s, kFailurePage));
  const auto after = recovery.load_finished(kStart, true, t0 + 2s);
  EXPECT_TRUE(after.restored);
  EXPECT_EQ(after.write, std::optional<std::string>(kErrorPage));
  // Written again, it is still what the window shows: the next end long after brings it back.
  const auto next = recovery.engine_ended(t0 + 100s, kFailurePage);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->write_after_load, std::optional<std::string>(kErrorPage));
  // A load nobody asked the recovery for is no restoration and writes nothing.
  (void)recovery.load_finished(kStart, true, t0 + 101s);
  const auto user_load = recovery.load_finished(kStart, true, t0 + 102s);
  EXPECT_FALSE(user_load.restored);
  EXPECT_FALSE(user_load.write);
}

TEST(PageRecovery, TryAgainOnTheFailurePageBringsBackTheServersPage) {
  PageRecovery recovery(kStart);
  const auto t0 = PageRecovery::Clock::time_point{} + 1000s;
  (void)recovery.load_finished(kServer, false, t0);
  ASSERT_TRUE(recovery.engine_ended(t0 + 1s, kFailurePage));
  (void)recovery.load_finished(kServer, false, t0 + 2s);
  const auto gave_up = recovery.engine_ended(t0 + 3s, kFailurePage);
  ASSERT_TRUE(gave_up && gave_up->gave_up);
  const auto failure_shown = recovery.load_finished(kStart, true, t0 + 4s);
  EXPECT_EQ(failure_shown.write, std::optional<std::string>(kFailurePage));
  EXPECT_FALSE(failure_shown.load);
  // The page's "Try again" reloads the start page.
  const auto tried = recovery.load_finished(kStart, true, t0 + 5s);
  EXPECT_FALSE(tried.restored);
  EXPECT_EQ(tried.load, std::optional<std::string>(kServer));
  (void)recovery.load_finished(kServer, false, t0 + 6s);
  // A user's try is a fresh start: an end soon after is recovered, not given up on.
  const auto again = recovery.engine_ended(t0 + 7s, kFailurePage);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->gave_up);
  EXPECT_EQ(again->url, kServer);
}

// ---- the core carrying it out on the headless backend

bool record_has(const std::string& line) {
  const auto lines = test::record().lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
void note_restored(const WebviewWindow&, const PageLoadEvent& e) {
  test::record().add(std::string("load ") + e.url + (e.restored ? " restored" : ""));
}
std::string failure_page(const App&) {
  return kFailurePage;
}

TEST(PageRecoveryOnTheCore, TheWrittenPageIsLoadedAndWrittenAgainThenTheFailurePage) {
  test::record().clear();
  AppBuilder b = new_app_builder();
  add_page_load_handler(b, note_restored);
  set_engine_failure_page(b, failure_page);
  auto [world, loop] = test::run_on_loop_thread(std::move(b));
  ASSERT_TRUE(test::main_window_made(*world));
  world->finish_page_load("main", kStart);
  auto window = get_webview_window(loop.handle(), "main");
  ASSERT_TRUE(window);
  ASSERT_TRUE(write_page(*window, kErrorPage));
  world->end_engine_process("main", EngineProcessEnd::RenderCrashed);
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->loads.size() == 1; }));
  EXPECT_EQ(world->window("main")->loads[0], kStart);
  // As the engines report it: the commit first, then the end of the load.
  world->commit_page_load("main", kStart);
  world->finish_page_load("main", kStart);
  ASSERT_TRUE(
      world->wait_until([&] { return record_has("load " + std::string(kStart) + " restored"); }));
  auto scripts = world->window("main")->scripts;
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], kErrorPage);
  EXPECT_EQ(scripts[1], kErrorPage);

  // Again at once: the failure page over the start page, not the same page once more.
  world->end_engine_process("main", EngineProcessEnd::BrowserEnded);
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->loads.size() == 2; }));
  world->commit_page_load("main", kStart);
  world->finish_page_load("main", kStart);
  ASSERT_TRUE(world->wait_until([&] { return world->window("main")->scripts.size() == 3; }));
  EXPECT_EQ(world->window("main")->scripts[2], kFailurePage);
  // And once more at once: nothing more is loaded.
  world->end_engine_process("main", EngineProcessEnd::RenderUnresponsive);
  world->finish_page_load("main", "http://127.0.0.1:3000/after");
  ASSERT_TRUE(world->wait_until(
      [&] { return world->window("main")->url == "http://127.0.0.1:3000/after"; }));
  EXPECT_EQ(world->window("main")->loads.size(), 2u);
}

}  // namespace
}  // namespace qv::shell
