// The window behaves like the web view on Windows, under a private Xvfb: driven with xdotool
// (real X input), read through the page, the X server (xprop) and files. The browser's keys
// with the page's own handling first, the find bar, links that leave the application for a
// stand-in desktop handler of the test's own, and the window's icon.

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "config/window_settings.h"
#include "desktop_fixture.h"
#include "platform/icon/default_window_icon.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs a program and gives what it wrote to its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class BrowserWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    driver_.remote_port = server_.port();
  }

  // Window "main" on `path` of the test server, on screen and with the input focus.
  NativeWindow& open_focused(const std::string& path, const std::string& title) {
    shell::context::WindowSettings settings = config::main_window_settings();
    settings.visible = true;
    EXPECT_TRUE(backend_->create_window(settings, server_.url(path)).ok());
    NativeWindow* window = gtk_->native_window("main");
    EXPECT_NE(window, nullptr);
    view_ = window->web_view();
    XProbe x;
    const unsigned long xid = xid_of(window->gtk_window());
    EXPECT_TRUE(pump_until([&] { return x.viewable(xid); }));
    EXPECT_TRUE(backend_->focus_window("main").ok());
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window->gtk_window()); }))
        << "the window has no input focus";
    EXPECT_TRUE(wait_for_title(title));
    return *window;
  }

  std::string title() const {
    const char* t = webkit_web_view_get_title(view_);
    return t ? t : "";
  }
  std::string uri() const {
    const char* u = webkit_web_view_get_uri(view_);
    return u ? u : "";
  }
  // Loads `path` of the test server and waits until it shows, titled `expected`.
  void load(const std::string& path, const std::string& expected) {
    const std::string url = server_.url(path);
    webkit_web_view_load_uri(view_, url.c_str());
    EXPECT_TRUE(pump_until([&] {
      return uri() == url && !webkit_web_view_is_loading(view_) && title() == expected;
    })) << url
        << " shows \"" << title() << "\"";
  }
  bool wait_for_title(const std::string& expected) {
    const bool ok = pump_until([&] { return title() == expected; });
    EXPECT_TRUE(ok) << "title is \"" << title() << "\", not \"" << expected << "\"";
    return ok;
  }

  // Runs `body` (a function body, may await) in the page and gives its result as text. Also a
  // point of order: what the page sent the UI before this call has arrived once it returns.
  std::string in_page(const std::string& body) {
    struct Call {
      bool done = false;
      std::string value;
    } call;
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          GErrorSlot error;
          auto value =
              GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                  WEBKIT_WEB_VIEW(view), result, error.out()));
          if (value) {
            GText text(jsc_value_to_string(value.get()));
            c->value = text.get();
          } else {
            c->value = std::string("error: ") + error.message();
          }
          c->done = true;
        },
        &call);
    EXPECT_TRUE(pump_until([&] { return call.done; })) << body;
    return call.value;
  }

  // Everything the engine had to say about the last input has arrived, and no load is under way.
  void settle() {
    in_page("await new Promise((r) => setTimeout(r, 0)); return 0;");
    EXPECT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view_); }));
  }

  // xdotool's input goes to the focused window through the X server, as a user's would.
  static void keys(const std::string& key) {
    ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", key}), 0) << key;
  }
  // The centre of the page's element `id` on the screen.
  void move_to(NativeWindow& window, const std::string& id) {
    const std::string at = in_page("const r = document.getElementById('" + id +
                                   "').getBoundingClientRect();"
                                   " return Math.round(r.x + r.width / 2) + ' ' +"
                                   " Math.round(r.y + r.height / 2);");
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << at;
    int vx = 0, vy = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window.gtk_window()), 0, 0, &vx,
                                     &vy);
    XProbe probe;
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(probe.geometry(xid_of(window.gtk_window()), left, top, width, height));
    ASSERT_EQ(run_program({"xdotool", "mousemove", "--sync", std::to_string(left + vx + x),
                           std::to_string(top + vy + y)}),
              0);
  }
  // The test pages' background is on screen near the window's top right corner.
  bool page_on_screen(NativeWindow& window) {
    XProbe x;
    const unsigned long xid = xid_of(window.gtk_window());
    int left = 0, top = 0, width = 0, height = 0;
    return pump_until([&] {
      return x.geometry(xid, left, top, width, height) && width > 20 &&
             x.pixel(left + width - 10, top + 10) == 0xfde68a;
    });
  }
  void pointer_into(NativeWindow& window) {
    XProbe probe;
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(probe.geometry(xid_of(window.gtk_window()), left, top, width, height));
    ASSERT_EQ(run_program({"xdotool", "mousemove", "--sync", std::to_string(left + width / 2),
                           std::to_string(top + height / 2)}),
              0);
  }
  void click(NativeWindow& window, const std::string& id) {
    move_to(window, id);
    ASSERT_EQ(run_program({"xdotool", "click", "1"}), 0);
  }

  RemoteServer server_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(BrowserWindowTest, ReloadKeysReachTheServerUnlessThePageKeepsTheKey) {
  run_in_loop([&] {
    NativeWindow& window = open_focused("/counted?name=plain", "hits 1");
    keys("F5");
    wait_for_title("hits 2");
    keys("ctrl+r");
    wait_for_title("hits 3");
    keys("ctrl+shift+r");
    wait_for_title("hits 4");

    // A page that handles F5 itself keeps it: no request, the same document.
    load("/counted?name=kept&keep=F5", "hits 1");
    in_page("window.marker = 'before'; return 0;");
    keys("F5");
    wait_for_title("kept F5");
    settle();
    EXPECT_EQ(in_page("return String(window.marker);"), "before") << "the page was reloaded";
    // Ctrl+R it does not keep: the next request is the second.
    keys("ctrl+r");
    wait_for_title("hits 2");
    EXPECT_TRUE(page_on_screen(window));
    screenshot("reload-keys");
  });
}

TEST_F(BrowserWindowTest, HistoryKeysAndMouseButtonsGoBackAndForward) {
  run_in_loop([&] {
    NativeWindow& window = open_focused("/history?page=A", "history A");
    load("/history?page=B", "history B");

    keys("alt+Left");
    wait_for_title("history A");
    keys("alt+Right");
    wait_for_title("history B");

    // The mouse's back (8) and forward (9) buttons, over the page.
    pointer_into(window);
    ASSERT_EQ(run_program({"xdotool", "click", "8"}), 0);
    wait_for_title("history A");
    ASSERT_EQ(run_program({"xdotool", "click", "9"}), 0);
    wait_for_title("history B");

    // A page that handles Alt+Left itself keeps it.
    load("/history?page=C&keep=ArrowLeft", "history C");
    keys("alt+Left");
    wait_for_title("kept ArrowLeft");
    settle();
    EXPECT_NE(uri().find("page=C"), std::string::npos) << uri();
    // One step back from C is B, not A: the kept key moved nothing.
    ASSERT_EQ(run_program({"xdotool", "click", "8"}), 0);
    wait_for_title("history B");
    // Nothing to go forward to past the end, nothing back before the start: no failure.
    keys("alt+Left");
    wait_for_title("history A");
    keys("alt+Left");
    settle();
    EXPECT_EQ(title(), "history A");
  });
}

TEST_F(BrowserWindowTest, ZoomKeysAndCtrlWheelZoomThePageWithoutScrollingIt) {
  run_in_loop([&] {
    NativeWindow& window = open_focused("/counted?name=zoom", "hits 1");
    const auto zoom_is = [&](double level) {
      const bool ok = pump_until(
          [&] { return std::abs(webkit_web_view_get_zoom_level(view_) - level) < 1e-9; });
      EXPECT_TRUE(ok) << "zoom " << webkit_web_view_get_zoom_level(view_) << ", not " << level;
    };
    keys("ctrl+plus");
    zoom_is(1.1);
    keys("ctrl+equal");
    zoom_is(1.25);
    keys("ctrl+minus");
    zoom_is(1.1);
    keys("ctrl+0");
    zoom_is(1.0);
    keys("ctrl+minus");
    zoom_is(0.9);
    keys("ctrl+KP_Add");
    zoom_is(1.0);

    pointer_into(window);
    ASSERT_EQ(run_program({"xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"}), 0);
    zoom_is(1.1);
    ASSERT_EQ(
        run_program({"xdotool", "keydown", "ctrl", "click", "5", "click", "5", "keyup", "ctrl"}),
        0);
    zoom_is(0.9);
    EXPECT_EQ(in_page("return String(window.scrollY);"), "0") << "Ctrl+wheel scrolled the page";
    // Without Ctrl the wheel scrolls as ever.
    ASSERT_EQ(run_program({"xdotool", "click", "5"}), 0);
    EXPECT_TRUE(pump_until([&] { return in_page("return String(window.scrollY);") != "0"; }));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view_), 0.9);

    // A page that handles Ctrl+minus itself keeps it.
    load("/counted?name=zoom-kept&keep=-", "hits 1");
    keys("ctrl+minus");
    wait_for_title("kept -");
    settle();
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view_), 0.9);
  });
}

TEST_F(BrowserWindowTest, CtrlFOpensAFindBarThatFindsStepsAndCloses) {
  run_in_loop([&] {
    NativeWindow& window = open_focused("/find", "find");
    FindBar& bar = window.find_bar();
    ASSERT_FALSE(bar.is_open());
    const auto selected = [&] {
      return in_page(
          "const s = getSelection(); return s.rangeCount ? s.anchorNode.parentElement.id + ':' +"
          " s.toString() : 'none';");
    };

    keys("ctrl+f");
    ASSERT_TRUE(pump_until([&] { return bar.is_open(); }));
    EXPECT_TRUE(pump_until([&] { return gtk_widget_has_focus(GTK_WIDGET(bar.entry())); }));
    ASSERT_EQ(run_program({"xdotool", "type", "--delay", "20", "needle"}), 0);
    EXPECT_TRUE(pump_until([&] { return bar.status() == "1 of 3"; })) << bar.status();
    EXPECT_TRUE(pump_until([&] { return selected() == "n1:needle"; })) << selected();
    EXPECT_TRUE(page_on_screen(window)) << "the page is not painted above the find bar";
    screenshot("find-bar");

    // Each step selects the match that the bar counts.
    const struct {
      const char* key;
      const char* selected;
      const char* status;
    } steps[] = {
        {"Return", "n2:Needle", "2 of 3"},       {"Return", "n3:NEEDLE", "3 of 3"},
        {"shift+Return", "n2:Needle", "2 of 3"}, {"F3", "n3:NEEDLE", "3 of 3"},
        {"F3", "n1:needle", "1 of 3"},  // round again
        {"shift+F3", "n3:NEEDLE", "3 of 3"},     {"F3", "n1:needle", "1 of 3"},
    };
    for (const auto& step : steps) {
      keys(step.key);
      EXPECT_TRUE(pump_until([&] { return selected() == step.selected; }))
          << step.key << ": " << selected();
      EXPECT_TRUE(pump_until([&] { return bar.status() == step.status; }))
          << step.key << ": " << bar.status();
    }

    // A new search counts from the top, wherever the page's selection was.
    in_page(
        "const r = document.createRange(); r.selectNodeContents(document.getElementById('n3'));"
        " getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    gtk_editable_set_position(GTK_EDITABLE(bar.entry()), -1);
    keys("BackSpace");
    EXPECT_TRUE(pump_until([&] { return bar.status() == "1 of 3"; })) << bar.status();
    EXPECT_TRUE(pump_until([&] { return selected() == "n1:needl"; })) << selected();
    ASSERT_EQ(run_program({"xdotool", "type", "--delay", "20", "e"}), 0);
    EXPECT_TRUE(pump_until([&] { return selected() == "n1:needle"; })) << selected();

    keys("Escape");
    EXPECT_TRUE(pump_until([&] { return !bar.is_open(); }));
    EXPECT_TRUE(pump_until([&] { return gtk_widget_has_focus(GTK_WIDGET(view_)); }))
        << "the page has the focus again";

    // Opened again, the last text is there, selected, so that typing replaces it.
    keys("ctrl+f");
    ASSERT_TRUE(pump_until([&] { return bar.is_open(); }));
    EXPECT_STREQ(gtk_entry_get_text(bar.entry()), "needle");
    // Only once the page has selected the first match again: that takes the X selection from
    // the field, which must keep its text selected all the same.
    EXPECT_TRUE(pump_until([&] { return selected() == "n1:needle"; })) << selected();
    EXPECT_TRUE(pump_until([&] { return bar.status() == "1 of 3"; })) << bar.status();
    settle();
    ASSERT_EQ(run_program({"xdotool", "type", "--delay", "20", "absent"}), 0);
    EXPECT_TRUE(pump_until([&] { return bar.status() == "No matches"; })) << bar.status();
    EXPECT_STREQ(gtk_entry_get_text(bar.entry()), "absent");
  });
}

// A stand-in for the desktop's default handlers: a program of the test's own, registered in the
// session's private XDG folders for the schemes the page uses, that writes each address it is
// given to a file.
class StandInHandler {
 public:
  StandInHandler() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!data || !config) throw std::runtime_error("no private XDG folders");
    const fs::path apps = fs::path(data) / "applications";
    fs::create_directories(apps);
    record_ = fs::path(data) / "handled-addresses.txt";
    const fs::path program = fs::path(data) / "record-address";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    const char* types[] = {"x-scheme-handler/mailto", "x-scheme-handler/whatsapp",
                           "x-scheme-handler/http", "x-scheme-handler/https", "text/html"};
    std::ofstream entry(apps / "qv-stand-in-handler.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Stand-in handler\nExec=" << program.string()
          << " %u\nMimeType=";
    std::ofstream defaults(fs::path(config) / "mimeapps.list");
    defaults << "[Default Applications]\n";
    for (const char* type : types) {
      entry << type << ';';
      defaults << type << "=qv-stand-in-handler.desktop\n";
    }
    entry << "\n";
  }
  std::vector<std::string> addresses() const { return lines_of(read_file(record_)); }

 private:
  fs::path record_;
};

TEST_F(BrowserWindowTest, LinksThatLeaveTheApplicationGoToTheDesktopHandlerAndThePageStays) {
  StandInHandler handler;  // before the first lookup of a handler
  run_in_loop([&] {
    NativeWindow& window = open_focused("/links", "links");
    const std::string page = uri();
    const auto handled = [&](std::size_t count) {
      const bool ok = pump_until([&] { return handler.addresses().size() >= count; });
      EXPECT_TRUE(ok) << "the handler got " << handler.addresses().size() << " addresses";
      return handler.addresses();
    };
    const auto page_stayed = [&](const std::string& after) {
      settle();
      // Clicks at a person's pace: the window hands out no more than a few addresses a second.
      pump_until([] { return false; }, 400ms);
      EXPECT_EQ(uri(), page) << after;
      EXPECT_EQ(title(), "links") << after;
      EXPECT_EQ(in_page("return String(window.marker);"), "still this document") << after;
    };

    click(window, "mail");
    EXPECT_EQ(handled(1).back(), "mailto:accounts@example.com?subject=Invoice%207");
    page_stayed("a mailto: link");
    click(window, "blank");
    EXPECT_EQ(handled(2).back(), "https://example.invalid/report?x=1");
    page_stayed("a link with target=_blank");
    click(window, "open");
    EXPECT_EQ(handled(3).back(), "https://example.invalid/opened");
    page_stayed("window.open");
    click(window, "wa");
    EXPECT_EQ(handled(4).back(), "whatsapp://send?text=Invoice%207");
    page_stayed("a whatsapp: link");
    click(window, "file");  // never goes out
    page_stayed("a file: link with target=_blank");
    click(window, "mail");
    const std::vector<std::string> all = handled(5);
    EXPECT_EQ(all.back(), "mailto:accounts@example.com?subject=Invoice%207");
    // What the page tried without the user (as it loaded) and the file never went out.
    EXPECT_EQ(all.size(), 5u);
    for (const std::string& address : all) {
      EXPECT_EQ(address.find("unasked"), std::string::npos) << address;
      EXPECT_NE(address.rfind("file:", 0), 0u) << address;
    }
    // No second web view: window.open() gave the page no window.
    EXPECT_EQ(in_page("return String(window.opened);"), "null");
    GList* toplevels = gtk_window_list_toplevels();
    int windows = 0;
    for (GList* it = toplevels; it; it = it->next) {
      windows += gtk_window_get_window_type(GTK_WINDOW(it->data)) == GTK_WINDOW_TOPLEVEL;
    }
    g_list_free(toplevels);
    EXPECT_EQ(windows, 1);
    screenshot("links-stay");

    // A scheme that no program takes: the user is told, in a message over the window.
    click(window, "nobody");
    GtkWidget* notice = nullptr;
    EXPECT_TRUE(pump_until([&] {
      GList* windows_now = gtk_window_list_toplevels();
      for (GList* it = windows_now; it; it = it->next) {
        if (GTK_IS_MESSAGE_DIALOG(it->data) &&
            gtk_window_get_transient_for(GTK_WINDOW(it->data)) == window.gtk_window()) {
          notice = GTK_WIDGET(it->data);
        }
      }
      g_list_free(windows_now);
      return notice != nullptr;
    })) << "no message about the link nobody handles";
    if (notice) {
      gchar* secondary = nullptr;
      g_object_get(notice, "secondary-text", &secondary, nullptr);
      GText text(secondary);
      EXPECT_NE(std::string(text.get() ? text.get() : "").find("qv-nobody-handles:invoice-7"),
                std::string::npos);
      EXPECT_NE(std::string(text.get() ? text.get() : "")
                    .find("No program is set up for \u201cqv-nobody-handles:\u201d addresses."),
                std::string::npos)
          << text.get();
      EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(notice)));
      wait_for_draw(notice);
      screenshot("no-handler-notice");
    }
    page_stayed("a link nobody handles");

    // The application's own page asked for in a new window comes into this one.
    click(window, "inapp");
    wait_for_title("hits 1");
    EXPECT_NE(uri().find("/counted?name=inapp"), std::string::npos) << uri();
    EXPECT_EQ(handler.addresses().size(), 5u);
  });
}

// The launcher is a child subreaper: a test that stands in for it is one while it runs.
class ChildSubreaper {
 public:
  ChildSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~ChildSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  ChildSubreaper(const ChildSubreaper&) = delete;
  ChildSubreaper& operator=(const ChildSubreaper&) = delete;
};

// The states ('R', 'S', 'Z', ...) of this process's children that run `program`.
std::vector<char> children_running(const std::string& program) {
  std::vector<char> states;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string line = read_file(entry.path() / "stat");
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == program)
      states.push_back(state);
  }
  return states;
}

TEST_F(BrowserWindowTest, AProgramHandedALinkIsReapedWhenItEnds) {
  const ChildSubreaper subreaper;  // so the program's end comes back to this process
  StandInHandler handler;          // exits at once
  run_in_loop([&] {
    NativeWindow& window = open_focused("/links", "links");
    click(window, "mail");
    ASSERT_TRUE(pump_until([&] { return !handler.addresses().empty(); }));
    // Running still, then gone: never left behind as a zombie of ours.
    std::vector<char> states;
    EXPECT_TRUE(pump_until(
        [&] {
          states = children_running("record-address");
          return states.empty();
        },
        5s))
        << "the handler's states: " << std::string(states.begin(), states.end());
  });
}

TEST_F(BrowserWindowTest, AHeldKeyIsOnePressAndHandsTheDesktopOneMailWithoutAttachments) {
  StandInHandler handler;
  run_in_loop([&] {
    open_focused("/mail-per-key", "mail per key");
    // Real X input: the server repeats the held key (after its repeat delay) as a user's
    // keyboard does.
    ASSERT_EQ(run_program({"xdotool", "keydown", "x"}), 0);
    pump_until([] { return false; }, 2500ms);  // the key held
    ASSERT_EQ(run_program({"xdotool", "keyup", "x"}), 0);
    settle();
    const int downs = std::atoi(in_page("return String(window.downs);").c_str());
    EXPECT_GE(downs, 10) << "the key did not repeat: no test of the repeats";
    EXPECT_TRUE(pump_until([&] { return !handler.addresses().empty(); }));
    pump_until([] { return false; }, 500ms);  // a second launch would have come by now
    std::vector<std::string> got = handler.addresses();
    ASSERT_EQ(got.size(), 1u) << downs << " keydowns; handed " << got.back();
    EXPECT_EQ(got[0], "mailto:key-1@example.com?subject=Key");

    // The key up and down again is the next press.
    keys("x");
    EXPECT_TRUE(pump_until([&] { return handler.addresses().size() >= 2; }));
    got = handler.addresses();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1],
              "mailto:key-" + in_page("return String(window.downs);") + "@example.com?subject=Key");
    EXPECT_EQ(title(), "mail per key");
  });
}

TEST_F(BrowserWindowTest, TheWindowCarriesTheDefaultWindowIconInItsSizes) {
  const std::optional<Image> icon = platform::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  driver_.window_icon = icon;
  run_in_loop([&] {
    NativeWindow& window = open_focused("/history?page=icon", "history icon");
    const unsigned long xid = xid_of(window.gtk_window());
    // _NET_WM_ICON: for each image its width, its height, then its pixels as ARGB numbers.
    const std::string text =
        output_of("xprop -id " + std::to_string(xid) + " -notype 32c _NET_WM_ICON");
    const auto equals = text.find('=');
    ASSERT_NE(equals, std::string::npos) << "no _NET_WM_ICON: " << text;
    std::vector<unsigned long> numbers;
    std::stringstream in(text.substr(equals + 1));
    for (std::string item; std::getline(in, item, ',');) numbers.push_back(std::stoul(item));
    std::set<std::pair<unsigned long, unsigned long>> sizes;
    bool own_size_matches = false;
    for (std::size_t at = 0; at + 2 <= numbers.size();) {
      const unsigned long width = numbers[at], height = numbers[at + 1];
      ASSERT_LE(at + 2 + width * height, numbers.size());
      sizes.insert({width, height});
      if (width == icon->width && height == icon->height) {
        own_size_matches = true;
        for (std::size_t i = 0; i < width * height; ++i) {
          const std::uint8_t* p = &icon->rgba[i * 4];
          const unsigned long argb = (static_cast<unsigned long>(p[3]) << 24) |
                                     (static_cast<unsigned long>(p[0]) << 16) |
                                     (static_cast<unsigned long>(p[1]) << 8) | p[2];
          if (numbers[at + 2 + i] != argb) {
            own_size_matches = false;
            break;
          }
        }
      }
      at += 2 + width * height;
    }
    EXPECT_TRUE(own_size_matches) << "the icon at its own size is not the default window icon";
    const std::set<std::pair<unsigned long, unsigned long>> expected = {
        {16, 16}, {24, 24}, {icon->width, icon->height}};
    EXPECT_EQ(sizes, expected);
  });
}

}  // namespace
}  // namespace qv::shell::gtk::testing
