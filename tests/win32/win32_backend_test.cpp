// The Win32 backend on a real Wine desktop: the loop and posted tasks, window "main" from its
// settings, close requests, and the notification-area icon's messages. Each case runs the
// backend's real message loop on the main thread, driven by a recording BackendEvents.

// clang-format off
#include "platform/win/windows_api.h"
#include <shellapi.h>
// clang-format on

#include "shell/win32/win32_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/window_settings.h"
#include "shell/win32/dpi.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/tray_icon.h"

namespace qv::shell::win32 {
namespace {

// The tests send this number straight to the icon's message window. The tray test therefore sees
// events only while it equals the callback message the backend's icon is set up with.
constexpr UINT kTrayIconMessage = WM_APP + 2;  // the tray icon's callback message
// The em dash is three bytes in UTF-8 and one unit in UTF-16, so this title shows whether
// set_window_title converts encodings rather than copying bytes.
constexpr const char* kVersionedTitle = "Quorvantelios \u2014 GST Billing (v0.1.28)";

// Records what the backend reports and answers close requests as told.
class Recorder : public BackendEvents {
 public:
  // Run by on_loop_ready. run_loop puts the test body here, so the body executes on the loop
  // thread once the loop has started.
  std::function<void()> ready;
  // By default every close request is refused; tests that need another answer replace this.
  std::function<bool(std::string_view)> close = [](std::string_view) { return false; };
  // Entries in arrival order, such as "ready", "close:main", "destroyed:main" and "menu:<id>".
  // Several tests compare the whole vector, so anything else written here would change their
  // expected lists.
  std::vector<std::string> log;
  std::vector<TrayIconEvent> tray_events;
  // What default_window_icon returns. Left empty, windows get no icon, as
  // IconsComeFromTheContextsImage checks.
  std::optional<Image> icon;

  // Logs before calling the body, so "ready" comes first even when the body logs something itself.
  void on_loop_ready() override {
    log.push_back("ready");
    if (ready) ready();
  }
  // Logs each request, then returns whatever the close callback decides for that label.
  bool on_close_requested(std::string_view label) override {
    log.push_back("close:" + std::string(label));
    return close(label);
  }
  // Only Destroyed is logged; other window events are dropped so the close tests' expected logs
  // stay exact.
  void on_window_event(std::string_view label, const WindowEvent& event) override {
    if (event.kind == WindowEvent::Kind::Destroyed)
      log.push_back("destroyed:" + std::string(label));
  }
  void on_page_load_finished(std::string_view, const PageLoadEvent&) override {}
  void on_menu_event(const MenuEvent& event) override { log.push_back("menu:" + event.id); }
  void on_tray_icon_event(std::string_view, const TrayIconEvent& event) override {
    tray_events.push_back(event);
  }
  void on_page_message(const PageMessage&, std::function<void(PageReply)>) override {}
  std::optional<Asset> serve_own_origin(std::string_view) override { return std::nullopt; }
  std::optional<Image> default_window_icon() const override { return icon; }
};

// The DPI of the Wine desktop the test runs on (wine_desktop.py), else the base DPI.
unsigned desktop_dpi() {
  // Unset means the base DPI. A set but non-numeric value becomes 0 through atoi, and the DPI
  // checks then fail instead of falling back.
  const char* value = std::getenv("QV_WINE_DPI");
  return value != nullptr ? static_cast<unsigned>(std::atoi(value)) : kBaseDpi;
}

std::unique_ptr<Win32Backend> make_backend() {
  // create reports failure as an error value. ADD_FAILURE records it without stopping the test,
  // and the returned nullptr lets the caller's ASSERT_TRUE end the test.
  auto backend = Win32Backend::create();
  if (!backend) ADD_FAILURE() << backend.error().message;
  return backend ? std::move(backend).value() : nullptr;
}

Image solid_image(std::uint32_t side) {
  Image image;
  image.width = image.height = side;
  // std::size_t{side} widens before multiplying; a side of 32 gives 32 * 32 * 4 = 4096 bytes.
  image.rgba.assign(std::size_t{side} * side * 4, 0);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    // Each pixel is stored as R, G, B, A, all set to the same colour with alpha 0xFF, so the image
    // is fully opaque.
    image.rgba[i] = 0x20;
    image.rgba[i + 1] = 0x80;
    image.rgba[i + 2] = 0xE0;
    image.rgba[i + 3] = 0xFF;
  }
  return image;
}

// The work area of the monitor nearest the window, converted from physical pixels to the logical
// units that window_state and work_area report.
WindowGeometry monitor_work_area_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // MONITOR_DEFAULTTONEAREST always yields a monitor. cbSize must be set before the call for
  // GetMonitorInfoW to accept the struct.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  const double scale = scale_of(window);
  const RECT& r = info.rcWork;
  // Each edge and size is divided by the window's scale: at 1.5, a work area 1920 pixels wide
  // becomes 1280.
  return {r.left / scale, r.top / scale, (r.right - r.left) / scale, (r.bottom - r.top) / scale};
}

// Runs the loop; `body` runs in the ready step with the backend, and ends it with quit().
int run_loop(Win32Backend& backend, Recorder& recorder, std::function<void()> body) {
  // Set before run because run calls on_loop_ready from inside. run blocks until quit and returns
  // the code passed to quit.
  recorder.ready = std::move(body);
  return backend.run(recorder);
}

// ---- the loop and posted tasks ------------------------------------------------------------

TEST(Win32Loop, TasksPostedFromOtherThreadsRunOnTheLoopInPostedOrder) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  std::vector<int> order;
  std::atomic<int> off_loop{0};
  // Each task checks which thread it runs on and appends its number. order is written only by
  // tasks, so off_loop staying 0 also shows that no two threads touched it.
  auto task = [&](int i) {
    return [&, i] {
      if (!backend->on_loop_thread()) ++off_loop;
      order.push_back(i);
      if (i == 0) recorder.log.push_back("first task");
    };
  };
  // Posted before the loop runs: these wait for the ready step.
  std::thread before([&] {
    for (int i = 0; i < 200; ++i) backend->post(task(i));
  });
  // Joining before run means all 200 tasks are queued before the loop starts, so they exercise the
  // queue that waits for the ready step.
  before.join();
  std::thread during;
  const int code = run_loop(*backend, recorder, [&] {
    during = std::thread([&] {
      EXPECT_FALSE(backend->on_loop_thread());
      // Tasks 200 to 399 come from a second thread while the loop runs. quit is posted last, so
      // reaching it means every earlier task ran in order.
      for (int i = 200; i < 400; ++i) backend->post(task(i));
      backend->post([&] { backend->quit(0); });
    });
  });
  // run returns only after the quit task, which this thread posted last, so join waits at most for
  // the thread to leave its function.
  during.join();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(order.size(), 400u);
  // ASSERT inside the loop stops at the first task out of place instead of printing up to 400
  // failures.
  for (int i = 0; i < 400; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(off_loop.load(), 0);
  ASSERT_GE(recorder.log.size(), 2u);
  EXPECT_EQ(recorder.log[0], "ready");
  // The first pre-posted task runs only after on_loop_ready.
  EXPECT_EQ(recorder.log[1], "first task");
}

TEST(Win32Loop, QuitEndsTheLoopWithItsCodeAndDropsWhatIsStillQueued) {
  struct Case {
    const char* name;
    int code;
    bool from_ready_step;
  };
  const Case cases[] = {
      {"from a task", 3, false}, {"from the ready step", 101, true}, {"zero", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Recorder recorder;
    int ran_after_quit = 0;
    // This task is posted before run, so it is the first task after the ready step. In the
    // ready-step case, quit comes first and this task never runs.
    backend->post([&] {
      if (!c.from_ready_step) {
        backend->post([&] { ++ran_after_quit; });
        backend->post([&] { ++ran_after_quit; });
        backend->quit(c.code);
        // Posted after quit inside the same task; it is dropped too, so the case covers tasks
        // queued on both sides of the call.
        backend->post([&] { ++ran_after_quit; });
      } else {
        ++ran_after_quit;  // posted before run, so it must not run either
      }
    });
    const int code = run_loop(*backend, recorder, [&] {
      if (c.from_ready_step) backend->quit(c.code);
    });
    EXPECT_EQ(code, c.code);
    // Zero in all three cases: none of the tasks still queued at quit, the ones posted after it,
    // or the pre-posted task in the ready-step case ran.
    EXPECT_EQ(ran_after_quit, 0);
  }
}

TEST(Win32Loop, ATaskRunningANestedLoopDoesNotHoldBackTheTasksBehindIt) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  std::vector<std::string> order;
  bool second_ran = false;
  backend->post([&] {
    order.push_back("first begins");
    // As a modal dialog or menu would: a message loop of its own until the second task ran.
    MSG message{};
    // This is a bare GetMessageW loop, not the backend's. The second task can run only if the
    // backend delivers tasks through messages that any dispatching loop handles. The loop ends on
    // second_ran, on WM_QUIT (0) or on an error (-1).
    while (!second_ran && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    order.push_back("first ends");
    backend->quit(0);
  });
  backend->post([&] {
    order.push_back("second");
    second_ran = true;
    // second_ran is re-read only after GetMessageW returns. Without a message, the nested loop
    // would stay blocked in GetMessageW.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // lets the nested loop look again
  });
  EXPECT_EQ(run_loop(*backend, recorder, {}), 0);
  // "second" between the two halves of the first task shows that the nested loop ran it.
  EXPECT_EQ(order, (std::vector<std::string>{"first begins", "second", "first ends"}));
}

TEST(Win32Loop, AQuitLeavesNoMarkThatEndsTheThreadsNextLoop) {
  {
    auto first = make_backend();
    ASSERT_TRUE(first);
    Recorder recorder;
    // quit(9) from the ready step ends the first loop. The block then destroys that backend before
    // the second one is made on the same thread.
    EXPECT_EQ(run_loop(*first, recorder, [&] { first->quit(9); }), 9);
  }
  auto second = make_backend();
  ASSERT_TRUE(second);
  Recorder recorder;
  std::thread later;
  // The loop goes idle and waits; only then does the other thread ask it to end.
  const int code = run_loop(*second, recorder, [&] {
    later = std::thread([&] {
      // 300 ms lets the second loop run out of tasks and block. A mark left by the first loop
      // would already have ended it, with a code other than 5.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      second->post([&] { second->quit(5); });
    });
  });
  later.join();
  EXPECT_EQ(code, 5);
}

// ---- window "main" --------------------------------------------------------------------------

TEST(Win32Window, MainIsCreatedHiddenAtItsSizeCentredOnTheWorkArea) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    const shell::context::WindowSettings settings = config::main_window_settings();
    auto created = backend->create_window(settings, "http://quorvantelios.localhost/index.html");
    ASSERT_TRUE(created) << created.error().message;
    NativeWindow* window = backend->native_window("main");
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->handle();
    // The window starts hidden, with no parent and no WS_CHILD style.
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetParent(hwnd), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD, 0);

    auto state = backend->window_state("main");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->visible);
    EXPECT_EQ(state->title, settings.title);
    // The backend made the process DPI-aware: an unaware one gets 96 whatever the screen has.
    EXPECT_EQ(dpi_of(hwnd), desktop_dpi());
    // The scale is the DPI divided by 96, e.g. 144 / 96 = 1.5.
    EXPECT_DOUBLE_EQ(state->scale_factor, desktop_dpi() / 96.0);
    // The client size is checked in logical units; 0.5 allows for rounding to whole physical
    // pixels.
    EXPECT_NEAR(state->inner.width, 1280, 0.5);
    EXPECT_NEAR(state->inner.height, 800, 0.5);
    RECT client{};
    GetClientRect(hwnd, &client);
    // GetClientRect is in physical pixels, so the logical size goes through to_physical: at a
    // scale of 1.5, 1280 becomes 1920.
    EXPECT_EQ(client.right, to_physical(1280, state->scale_factor));
    EXPECT_EQ(client.bottom, to_physical(800, state->scale_factor));

    const WindowGeometry work = monitor_work_area_of(hwnd);
    // Centring can only be judged if the window fits, so these checks stop the case rather than
    // report a false off-centre.
    ASSERT_GT(work.width, state->outer.width) << "the test desktop must hold the window";
    ASSERT_GT(work.height, state->outer.height) << "the test desktop must hold the window";
    // The left gap is compared with the right gap, and the top gap with the bottom gap. 1.5
    // logical units covers the rounding of both edges when an odd leftover pixel cannot split
    // evenly.
    EXPECT_NEAR(state->outer.x - work.x,
                work.x + work.width - (state->outer.x + state->outer.width), 1.5);
    EXPECT_NEAR(state->outer.y - work.y,
                work.y + work.height - (state->outer.y + state->outer.height), 1.5);
    auto area = backend->work_area("main");
    ASSERT_TRUE(area);
    // work_area must give exactly what this file computes on its own from the monitor.
    EXPECT_DOUBLE_EQ(area->x, work.x);
    EXPECT_DOUBLE_EQ(area->y, work.y);
    EXPECT_DOUBLE_EQ(area->width, work.width);
    EXPECT_DOUBLE_EQ(area->height, work.height);

    // The title as UTF-16: the em dash is one unit.
    ASSERT_TRUE(backend->set_window_title("main", kVersionedTitle));
    // 128 UTF-16 units is room for the title and its null.
    wchar_t title[128] = {};
    GetWindowTextW(hwnd, title, 128);
    EXPECT_STREQ(title, L"Quorvantelios \u2014 GST Billing (v0.1.28)");
    // Read back, the title is the same UTF-8 string it was set from.
    EXPECT_EQ(backend->window_state("main")->title, kVersionedTitle);

    auto url = backend->start_url("main");
    ASSERT_TRUE(url);
    // start_url returns the URL that was given to create_window.
    EXPECT_EQ(*url, "http://quorvantelios.localhost/index.html");
    backend->quit(0);
  });
}

TEST(Win32Window, NeverSmallerThanItsMinimumAndWithoutUpperLimit) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    ASSERT_TRUE(backend->create_window(config::main_window_settings(), "about:blank"));
    HWND hwnd = backend->native_window("main")->handle();
    const double scale = scale_of(hwnd);

    // What a resize by the user meets: the outer size of a 900 x 600 client area.
    MINMAXINFO info{};
    // WM_GETMINMAXINFO, sent directly, fills in the limits a user's drag would meet. The backend's
    // answer is compared with the outer size of a 900 x 600 logical client area at this window's
    // styles and DPI.
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const RECT least =
        frame_for_client(RECT{0, 0, to_physical(900, scale), to_physical(600, scale)},
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi_of(hwnd));
    EXPECT_EQ(info.ptMinTrackSize.x, least.right - least.left);
    EXPECT_EQ(info.ptMinTrackSize.y, least.bottom - least.top);

    struct Case {
      double width, height, want_width, want_height;
    };
    // Each side is clamped on its own. 100 x 100 grows to 900 x 600, 950 x 500 keeps its width and
    // grows to 600 high, and 800 x 700 grows only in width. Sizes above the minimum, up to 1400 x
    // 900, are kept as asked.
    const Case cases[] = {{100, 100, 900, 600},
                          {950, 500, 950, 600},
                          {800, 700, 900, 700},
                          {1000, 700, 1000, 700},
                          {1400, 900, 1400, 900}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
      ASSERT_TRUE(backend->set_window_size("main", c.width, c.height));
      auto state = backend->window_state("main");
      ASSERT_TRUE(state);
      EXPECT_NEAR(state->inner.width, c.want_width, 0.5);
      EXPECT_NEAR(state->inner.height, c.want_height, 0.5);
    }
    // Zero, negative, NaN and 1e9 are refused outright, unlike the small but finite sizes above,
    // which are clamped.
    for (auto [w, h] : {std::pair{0.0, 600.0}, {900.0, -1.0}, {NAN, 600.0}, {1e9, 600.0}}) {
      EXPECT_FALSE(backend->set_window_size("main", w, h));
    }
    ASSERT_TRUE(backend->set_window_position("main", 40, 30));
    auto state = backend->window_state("main");
    // The position sets the outer, frame-inclusive corner in logical units.
    EXPECT_NEAR(state->outer.x, 40, 0.5);
    EXPECT_NEAR(state->outer.y, 30, 0.5);
    // An infinite coordinate is refused like the bad sizes.
    EXPECT_FALSE(backend->set_window_position("main", INFINITY, 0));
    backend->quit(0);
  });
}

TEST(Win32Window, ShowFocusAndHide) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    ASSERT_TRUE(backend->create_window(config::main_window_settings(), "about:blank"));
    ASSERT_TRUE(backend->show_window("main"));
    // visible and focused are read back from window_state after each call.
    EXPECT_TRUE(backend->window_state("main")->visible);
    ASSERT_TRUE(backend->focus_window("main"));
    EXPECT_TRUE(backend->window_state("main")->focused);
    ASSERT_TRUE(backend->hide_window("main"));
    EXPECT_FALSE(backend->window_state("main")->visible);
    // Focusing a hidden window brings it back first.
    ASSERT_TRUE(backend->focus_window("main"));
    EXPECT_TRUE(backend->window_state("main")->visible);
    backend->quit(0);
  });
}

TEST(Win32Window, CloseRequestsGoThroughTheCore) {
  struct Case {
    const char* name;
    bool allow;
  };
  for (const Case c : {Case{"prevented: the launcher hides the window", false},
                       Case{"allowed: the core destroys the window", true}}) {
    SCOPED_TRACE(c.name);
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Recorder recorder;
    HWND hwnd = nullptr;
    // These are the two answers a core can give: hide and refuse, or destroy first and then allow.
    recorder.close = [&](std::string_view label) {
      if (!c.allow) {
        (void)backend->hide_window(label);
        return false;
      }
      (void)backend->destroy_window(label);  // as the core does before it answers
      return true;
    };
    run_loop(*backend, recorder, [&] {
      ASSERT_TRUE(backend->create_window(config::main_window_settings(), "about:blank"));
      ASSERT_TRUE(backend->show_window("main"));
      hwnd = backend->native_window("main")->handle();
      // Two requests in a row, like a user clicking the close button twice.
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      // Runs once both requests and what they posted have been handled.
      backend->post([&] { backend->post([&] { backend->quit(0); }); });
    });
    // Allowed: the first request destroys the window. The second WM_CLOSE was posted to a handle
    // that no longer exists, so it never reaches the core and the log shows one close.
    if (c.allow) {
      EXPECT_FALSE(IsWindow(hwnd));
      EXPECT_FALSE(backend->has_window("main"));
      EXPECT_EQ(recorder.log, (std::vector<std::string>{"ready", "close:main", "destroyed:main"}));
    } else {
      EXPECT_TRUE(IsWindow(hwnd));
      EXPECT_FALSE(IsWindowVisible(hwnd));
      EXPECT_TRUE(backend->has_window("main"));
      EXPECT_EQ(recorder.log, (std::vector<std::string>{"ready", "close:main", "close:main"}));
    }
  }
}

TEST(Win32Window, AWindowGoneByOtherMeansIsReportedDestroyedAndForgotten) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    ASSERT_TRUE(backend->create_window(config::main_window_settings(), "about:blank"));
    // The window is destroyed without going through the backend. native_window still answers for
    // main, but its handle is now null and further calls on it fail.
    DestroyWindow(backend->native_window("main")->handle());
    EXPECT_EQ(backend->native_window("main")->handle(), nullptr);
    EXPECT_FALSE(backend->set_window_size("main", 1000, 700));
    // Quit goes through a posted task, so any task the destruction queued runs first, given posted
    // order.
    backend->post([&] { backend->quit(0); });
  });
  // The destruction is reported once, and the label is forgotten by the time run returns.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"ready", "destroyed:main"}));
  EXPECT_FALSE(backend->has_window("main"));
}

TEST(Win32Window, WithoutAWebViewScriptsFailAndUnknownLabelsAreErrors) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    ASSERT_TRUE(backend->create_window(config::main_window_settings(), "about:blank"));
    auto script = backend->eval_script("main", "document.title");
    ASSERT_FALSE(script);
    // With no web view, the error names that cause. A second create_window for the same label
    // fails.
    EXPECT_NE(script.error().message.find("no web view"), std::string::npos);
    EXPECT_FALSE(backend->create_window(config::main_window_settings(), "about:blank"));

    // An unknown label fails every call, including the read-only ones.
    const std::string other = "other";
    EXPECT_FALSE(backend->has_window(other));
    EXPECT_FALSE(backend->show_window(other));
    EXPECT_FALSE(backend->hide_window(other));
    EXPECT_FALSE(backend->focus_window(other));
    EXPECT_FALSE(backend->set_window_title(other, "x"));
    EXPECT_FALSE(backend->eval_script(other, "1"));
    EXPECT_FALSE(backend->set_window_size(other, 900, 600));
    EXPECT_FALSE(backend->set_window_position(other, 0, 0));
    EXPECT_FALSE(backend->window_state(other));
    EXPECT_FALSE(backend->work_area(other));
    EXPECT_FALSE(backend->destroy_window(other));
    backend->quit(0);
  });
}

TEST(Win32Window, IconsComeFromTheContextsImage) {
  for (bool with_image : {true, false}) {
    SCOPED_TRACE(with_image ? "with an image" : "without one");
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Recorder recorder;
    if (with_image) recorder.icon = solid_image(32);
    run_loop(*backend, recorder, [&] {
      ASSERT_TRUE(backend->create_window(config::main_window_settings(), "about:blank"));
      HWND hwnd = backend->native_window("main")->handle();
      const auto big = SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0);
      const auto small = SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0);
      // Both icon sizes are set when the context has an image, and neither is set when it has
      // none.
      EXPECT_EQ(big != 0, with_image);
      EXPECT_EQ(small != 0, with_image);
      backend->quit(0);
    });
  }
}

TEST(Win32Icon, MadeAtTheAskedSizeFromUsableImagesOnly) {
  for (int size : {16, 32, 48}) {
    // A 24-pixel source is scaled to each asked size. The colour bitmap must have exactly that
    // size and 32 bits per pixel.
    auto icon = icon_from_image(solid_image(24), size);
    ASSERT_TRUE(icon) << icon.error().message;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon->get(), &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
    EXPECT_EQ(bitmap.bmBitsPixel, 32);
    // GetIconInfo creates copies of both bitmaps, and the caller deletes them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  // Refused inputs: pixels one byte short of 4 * 4 * 4 = 64, a 0 x 0 image, and a 5000 x 5000 one.
  Image short_pixels = solid_image(4);
  short_pixels.rgba.pop_back();
  Image empty;
  Image huge;
  huge.width = huge.height = 5000;
  for (const Image& bad : {short_pixels, empty, huge}) EXPECT_FALSE(icon_from_image(bad, 16));
}

// ---- the notification-area icon -------------------------------------------------------------

TrayBuilder tray_builder() {
  TrayBuilder builder;
  builder.image = solid_image(32);
  // A two-item menu with ids open and quit, beside a 32-pixel image.
  builder.menu = Menu{{{"open", "Open Quorvantelios", true}, {"quit", "Quit", true}}};
  builder.menu_on_left_click = false;
  return builder;
}

TEST(Win32Tray, IconMessagesBecomeTrayIconEvents) {
  using Type = TrayIconEvent::Type;
  struct Case {
    UINT message;
    bool reported;
    Type type;
    MouseButton button;
    MouseButtonState state;
  };
  // The menu itself (WM_CONTEXTMENU) is opened by real clicks in the launcher's desktop test.
  const Case cases[] = {
      {WM_LBUTTONDOWN, true, Type::Click, MouseButton::Left, MouseButtonState::Down},
      {WM_LBUTTONUP, false, {}, {}, {}},  // NIN_SELECT follows and reports the release
      {NIN_SELECT, true, Type::Click, MouseButton::Left, MouseButtonState::Up},
      {NIN_KEYSELECT, true, Type::Click, MouseButton::Left, MouseButtonState::Up},
      {WM_RBUTTONDOWN, true, Type::Click, MouseButton::Right, MouseButtonState::Down},
      {WM_RBUTTONUP, true, Type::Click, MouseButton::Right, MouseButtonState::Up},
      {WM_MBUTTONDOWN, true, Type::Click, MouseButton::Middle, MouseButtonState::Down},
      {WM_MBUTTONUP, true, Type::Click, MouseButton::Middle, MouseButtonState::Up},
      {WM_LBUTTONDBLCLK, true, Type::DoubleClick, MouseButton::Left, {}},
      {WM_RBUTTONDBLCLK, true, Type::DoubleClick, MouseButton::Right, {}},
      {WM_MOUSEMOVE, true, Type::Move, {}, {}},
      {NIN_POPUPOPEN, true, Type::Enter, {}, {}},
      {NIN_POPUPCLOSE, true, Type::Leave, {}, {}},
  };
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    auto id = backend->create_tray(tray_builder());
    ASSERT_TRUE(id) << id.error().message;
    // Tray ids are numbered per backend in creation order, starting at tray-1.
    EXPECT_EQ(*id, "tray-1");
    // The hidden window that receives the icon's callback messages; the test sends to it directly
    // rather than through the shell.
    HWND host = backend->tray_icon(*id)->message_window();
    for (const Case& c : cases) {
      // The message number in the trace shows which case failed.
      SCOPED_TRACE(c.message);
      recorder.tray_events.clear();
      // Anchor (120, 340) in wParam, the event and the icon id 1 in lParam.
      SendMessageW(host, kTrayIconMessage, MAKEWPARAM(120, 340), MAKELPARAM(c.message, 1));
      if (!c.reported) {
        EXPECT_TRUE(recorder.tray_events.empty());
        continue;
      }
      ASSERT_EQ(recorder.tray_events.size(), 1u);
      const TrayIconEvent& event = recorder.tray_events[0];
      EXPECT_EQ(event.type, c.type);
      EXPECT_EQ(event.id, *id);
      EXPECT_EQ(event.x, 120);
      EXPECT_EQ(event.y, 340);
      // button is checked only for clicks and double-clicks, and up or down only for clicks.
      if (c.type == Type::Click || c.type == Type::DoubleClick) {
        EXPECT_EQ(event.button, c.button);
      }
      if (c.type == Type::Click) {
        EXPECT_EQ(event.button_state, c.state);
      }
    }
    // Another icon id is not ours.
    recorder.tray_events.clear();
    // NIN_SELECT for icon id 2: the id in the high word of lParam does not match, so no event is
    // reported.
    SendMessageW(host, kTrayIconMessage, 0, MAKELPARAM(NIN_SELECT, 2));
    EXPECT_TRUE(recorder.tray_events.empty());
    backend->quit(0);
  });
}

TEST(Win32Tray, StandsInTheNotificationAreaAndComesBackWithANewTaskbar) {
  auto backend = make_backend();
  ASSERT_TRUE(backend);
  Recorder recorder;
  run_loop(*backend, recorder, [&] {
    auto first = backend->create_tray(tray_builder());
    auto second = backend->create_tray(TrayBuilder{});  // no image, no menu: still an icon
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Each create_tray gets the next number, even one with no image or menu.
    EXPECT_EQ(*second, "tray-2");
    TrayIcon* tray = backend->tray_icon(*first);
    EXPECT_TRUE(tray->shown());
    EXPECT_TRUE(backend->tray_icon(*second)->shown());

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray->message_window();
    // Icon id 1 is the same id the message test puts in the high word of lParam.
    data.uID = 1;
    // Gone from the notification area, as when Explorer restarts: a change finds no icon.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    // With the icon deleted, NIM_MODIFY fails, as it would after the shell restarts.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
    // The new taskbar announces itself to every top-level window.
    SendMessageW(tray->message_window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // On TaskbarCreated the backend adds the icon again, so the change finds it once more.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    backend->quit(0);
  });
}

TEST(Win32Tray, MenuLabelsShowAmpersandsAsThey) {
  struct Case {
    const char* label;
    const wchar_t* shown;
  };
  // Menus treat & as a mnemonic prefix, so each one is doubled to show as one: "&&" becomes
  // "&&&&". Non-ASCII text converts to UTF-16 unchanged, and an empty label stays empty.
  const Case cases[] = {{"Quit", L"Quit"},
                        {"Open Quorvantelios", L"Open Quorvantelios"},
                        {"Save & Exit", L"Save && Exit"},
                        {"&&", L"&&&&"},
                        {"Caf\u00e9 \u2014 \u20b9", L"Caf\u00e9 \u2014 \u20b9"},
                        {"", L""}};
  for (const Case& c : cases) EXPECT_EQ(menu_label_text(c.label), c.shown) << c.label;
}

}  // namespace
}  // namespace qv::shell::win32
