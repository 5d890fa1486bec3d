// The run step's exit codes, each in a process of its own: 101 with the reason on standard
// error for every broken invariant before the loop and in the setup step, with no window shown
// and no tray icon made; 0 after the tray's "Quit".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "launcher/run.h"
#include "launcher_harness.h"

namespace qv::launcher {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// What the backend under test is made to do; set in the death test's child before run_with.
struct BackendPlan {
  // When set, create_tray fails with this reason before the inner backend makes anything, so no
  // create_tray line is printed.
  bool fail_tray = false;
  // When set, a successful create_tray clicks the tray's "quit" menu item through the shared
  // world.
  bool quit_once_tray_exists = false;
};
// The plan is global because make() is a static factory that takes no arguments. Each death test
// sets the plan inside its child statement, so the parent keeps the defaults.
BackendPlan g_plan;

// The headless backend, with every window shown and every tray icon made written to standard
// error, where the death test's parent can read it.
class ReportingBackend final : public shell::Backend {
 public:
  // world_ is declared first, so it is built before inner_, which gets the same world. This lets
  // create_tray click the menu through world_.
  ReportingBackend() : world_(std::make_shared<shell::headless::HeadlessWorld>()), inner_(world_) {}

  std::string own_origin_scheme() const override { return inner_.own_origin_scheme(); }
  std::string own_origin_host() const override { return inner_.own_origin_host(); }
  int run(shell::BackendEvents& events) override { return inner_.run(events); }
  void quit(int code) override { inner_.quit(code); }
  bool on_loop_thread() const override { return inner_.on_loop_thread(); }
  void post(std::function<void()> task) override { inner_.post(std::move(task)); }
  Result<void> create_window(const shell::context::WindowSettings& s, std::string url) override {
    return inner_.create_window(s, std::move(url));
  }
  bool has_window(std::string_view label) const override { return inner_.has_window(label); }
  // The line is printed before forwarding, so even a failed attempt to show a window counts
  // against kNothingShown.
  Result<void> show_window(std::string_view label) override {
    std::fprintf(stderr, "[backend] show_window %.*s\n", static_cast<int>(label.size()),
                 label.data());
    return inner_.show_window(label);
  }
  Result<void> hide_window(std::string_view label) override { return inner_.hide_window(label); }
  Result<void> focus_window(std::string_view label) override { return inner_.focus_window(label); }
  Result<void> set_window_title(std::string_view label, std::string_view title) override {
    return inner_.set_window_title(label, title);
  }
  Result<void> eval_script(std::string_view label, std::string_view script) override {
    return inner_.eval_script(label, script);
  }
  Result<void> load_url(std::string_view label, std::string_view url) override {
    return inner_.load_url(label, url);
  }
  Result<void> destroy_window(std::string_view label) override {
    return inner_.destroy_window(label);
  }
  Result<void> set_window_size(std::string_view label, double w, double h) override {
    return inner_.set_window_size(label, w, h);
  }
  Result<void> set_window_position(std::string_view label, double x, double y) override {
    return inner_.set_window_position(label, x, y);
  }
  Result<WindowState> window_state(std::string_view label) const override {
    return inner_.window_state(label);
  }
  Result<shell::WindowGeometry> work_area(std::string_view label) const override {
    return inner_.work_area(label);
  }
  // The click comes after the print, so the Quit test always finds "[backend] create_tray" on
  // standard error before the exit.
  Result<std::string> create_tray(const shell::TrayBuilder& builder) override {
    if (g_plan.fail_tray) return fail("the notification area refused the icon");
    auto made = inner_.create_tray(builder);
    if (made) std::fprintf(stderr, "[backend] create_tray\n");
    if (made && g_plan.quit_once_tray_exists) world_->click_menu("quit");
    return made;
  }
  bool tray_reachable() const override { return inner_.tray_reachable(); }

  // The line is printed before construction. The failing-context test checks that it is absent, to
  // show that no backend is made once the context thread fails.
  static Result<std::unique_ptr<shell::Backend>> make() {
    std::fprintf(stderr, "[backend] made\n");
    return std::unique_ptr<shell::Backend>(std::make_unique<ReportingBackend>());
  }

 private:
  std::shared_ptr<shell::headless::HeadlessWorld> world_;
  shell::headless::HeadlessBackend inner_;
};

// A backend factory that always fails. It drives the build-error path of run_with.
Result<std::unique_ptr<shell::Backend>> no_backend() {
  return fail("no display to open");
}

// The line shows the start-up body ran at all. Every 101 case requires its absence.
server::StartupOutcome reporting_startup(server::StartupArgs) {
  std::fprintf(stderr, "[startup] ran\n");
  return server::StartupOutcome::NoWindow;
}

// The test expects this message after "thread 'gen-app-context' failed: ".
shell::context::AppContext failing_context(shell::assets::AssetTable) {
  throw std::runtime_error("a compiled-in value does not parse");
}

// The real context with its default window icon removed.
shell::context::AppContext context_without_icon(shell::assets::AssetTable assets) {
  auto context = config::build_context(std::move(assets));
  context.default_window_icon.reset();
  return context;
}

shell::context::AppContext real_context(shell::assets::AssetTable assets) {
  return config::build_context(std::move(assets));
}

// One matcher for all the 101 cases: no window shown, no tray icon made, no start-up run.
const auto kNothingShown =
    AllOf(Not(HasSubstr("[backend] show_window")), Not(HasSubstr("[backend] create_tray")),
          Not(HasSubstr("[startup] ran")));

class RunStepDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style re-executes the test binary to run only the death test, so the child does
  // not inherit threads or state from the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RunStepDeathTest, AFailingContextThreadEndsWith101AndItsReport) {
  EXPECT_EXIT(run_with({&failing_context, &ReportingBackend::make, &reporting_startup}),
              ::testing::ExitedWithCode(101),
              AllOf(HasSubstr("thread 'gen-app-context' failed: a compiled-in value does not "
                              "parse\nthe generated application context failed during its "
                              "creation\n"),
                    Not(HasSubstr("[backend] made")), kNothingShown));
}

TEST_F(RunStepDeathTest, NoDefaultWindowIconEndsWith101BeforeAnyTrayIcon) {
  EXPECT_EXIT(run_with({&context_without_icon, &ReportingBackend::make, &reporting_startup}),
              ::testing::ExitedWithCode(101),
              AllOf(HasSubstr("thread 'main' failed: the application context holds no default "
                              "window icon\n"),
                    kNothingShown));
}

// fail_tray is set inside the statement, so only the child process sees it.
TEST_F(RunStepDeathTest, ASetupErrorEndsWith101AndStartsNothing) {
  EXPECT_EXIT(
      {
        g_plan.fail_tray = true;
        run_with({&real_context, &ReportingBackend::make, &reporting_startup});
      },
      ::testing::ExitedWithCode(101),
      AllOf(HasSubstr("the notification area refused the icon"), kNothingShown));
}

TEST_F(RunStepDeathTest, ABuildErrorEndsWith101) {
  EXPECT_EXIT(
      run_with({&real_context, &no_backend, &reporting_startup}), ::testing::ExitedWithCode(101),
      AllOf(HasSubstr("error while running the application: no display to open"), kNothingShown));
}

// This is the only test expecting exit code 0. Its matcher requires the tray line, so the exit
// comes after the icon existed.
TEST_F(RunStepDeathTest, QuitEndsTheProcessWithZero) {
  EXPECT_EXIT(
      {
        g_plan.quit_once_tray_exists = true;
        run_with({&real_context, &ReportingBackend::make, &reporting_startup});
      },
      ::testing::ExitedWithCode(0), HasSubstr("[backend] create_tray"));
}

}  // namespace
}  // namespace qv::launcher
