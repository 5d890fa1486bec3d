/*
 * Stands in for the shell's core and probes the desktop in the GTK tests. DesktopTest builds the
 * platform backend and runs each test body from a posted task, with RecordingDriver receiving the
 * loop's callbacks, recording them and answering page commands from the own origin's main frame.
 * RemoteServer starts a node process that serves pages on a loopback port and stops when its stdin
 * closes. XProbe queries the X server directly, so tests check what X shows, not what GTK
 * believes. pump_until spins the GLib loop until a condition holds or a deadline passes, and every
 * wait in the tests goes through it.
 */
#include "desktop_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "launcher/assets/embedded_assets.h"

extern char** environ;

namespace qv::shell::gtk::testing {

namespace {

// True only for a main frame at scheme "quorvantelios", host "localhost" and port -1, so a remote
// page, and any frame inside an own page, fails it.
bool is_own_main_frame(const PageMessage& m) {
  return m.frame_scheme == "quorvantelios" && m.frame_host == "localhost" && m.frame_port == -1 &&
         m.main_frame;
}

// Returning 0 drops the error; without this handler Xlib's default one would print it and end the
// process.
int x_error_ignored(Display*, XErrorEvent*) {
  return 0;
}

// Runs an Xlib query with errors (a window that is gone) turned into a false result.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display) : display_(display) {
    // Flushes errors from earlier requests first, so they reach the previous handler and not this
    // one.
    XSync(display_, False);
    previous_ = XSetErrorHandler(x_error_ignored);
  }
  ~XErrorTrap() {
    // Makes errors from the trapped requests arrive while the ignoring handler is still installed;
    // without it they could come after the previous handler is back.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace

// ---- driver ------------------------------------------------------------------------------

void RecordingDriver::on_loop_ready() {
  if (ready) ready();
}

// The close goes ahead or is refused as allow_close answers for this label.
bool RecordingDriver::on_close_requested(std::string_view label) {
  close_requests.emplace_back(label);
  return allow_close(label);
}

void RecordingDriver::on_window_event(std::string_view label, const WindowEvent& event) {
  window_events.emplace_back(std::string(label), event.kind);
  if (event.kind == WindowEvent::Kind::Focused)
    focus_events.emplace_back(std::string(label), event.focused);
}

void RecordingDriver::on_page_load_finished(std::string_view label, const PageLoadEvent& event) {
  loads.emplace_back(std::string(label), event);
}

// Plays the core: "test_report" is taken from any frame; any other command is admitted only from
// the own origin's main frame and answered with its arguments.
void RecordingDriver::on_page_message(const PageMessage& message,
                                      std::function<void(PageReply)> reply) {
  // Parsing without exceptions: broken text yields a discarded value, which is not an object, so
  // it is answered "malformed" instead of throwing.
  const nlohmann::json body = nlohmann::json::parse(message.body, nullptr, false);
  if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
    reply({false, nlohmann::json("malformed").dump()});
    return;
  }
  const std::string cmd = body["cmd"];
  if (cmd == "test_report") {
    reports.push_back(
        {body["args"].value("name", ""), body["args"].value("outcome", nlohmann::json()), message});
    reply({true, "null"});
    return;
  }
  // Every other command is recorded before the origin check, refused ones included.
  commands.push_back(message);
  PageReply answer{true, nlohmann::json({{"echo", body["args"]}}).dump()};
  // The refusal uses the same text the core-on-GTK tests expect from the real command check.
  if (!is_own_main_frame(message)) {
    answer = {false, nlohmann::json("Command " + cmd + " not allowed by ACL").dump()};
  }
  switch (reply_mode) {
    case ReplyMode::OnTheLoop:
      reply(answer);
      break;
    case ReplyMode::FromAnotherThread:
      // The reply runs on a new thread that is joined at once, so the loop thread waits until the
      // reply call has returned.
      std::thread([reply = std::move(reply), answer] { reply(answer); }).join();
      break;
    case ReplyMode::Never:
      break;  // `reply` is dropped unanswered
  }
}

std::optional<BackendEvents::Asset> RecordingDriver::serve_own_origin(std::string_view path) {
  served_paths.emplace_back(path);
  auto page = pages.find(path);
  if (page != pages.end()) {
    std::string html = page->second;
    const std::string hole = "{REMOTE}";
    for (auto at = html.find(hole); at != std::string::npos && remote_port; at = html.find(hole)) {
      html.replace(at, hole.size(), "http://127.0.0.1:" + std::to_string(*remote_port));
    }
    return Asset{std::vector<std::uint8_t>(html.begin(), html.end()), "text/html"};
  }
  // Everything else: the application's embedded start page table, with its index fallback.
  static const assets::AssetTable table = launcher::make_embedded_assets();
  auto served = table.serve(path);
  if (!served) return std::nullopt;
  return Asset{std::move(served->bytes), std::string(served->mime_type)};
}

const PageReport* RecordingDriver::report(std::string_view name) const {
  for (const auto& r : reports) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Counts events of every window, not only "main".
int RecordingDriver::count(WindowEvent::Kind kind) const {
  int n = 0;
  for (const auto& e : window_events) n += e.second == kind;
  return n;
}

// True if any finished load of any window has a URL ending in url_suffix; an empty suffix matches
// once any load exists.
bool RecordingDriver::loaded(std::string_view url_suffix) const {
  for (const auto& [label, load] : loads) {
    if (load.url.size() >= url_suffix.size() &&
        load.url.compare(load.url.size() - url_suffix.size(), url_suffix.size(), url_suffix) == 0) {
      return true;
    }
  }
  return false;
}

// ---- remote server -----------------------------------------------------------------------

RemoteServer::RemoteServer() {
  // Close-on-exec: a copy of the input's write end in any other child (the web engine's
  // processes) would keep the server from seeing its input close.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 gives the child fds 0 and 1 without close-on-exec, so they survive the exec while the
  // other pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {"node", QV_TEST_REMOTE_SERVER_JS, nullptr};
  const int spawned =
      posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so a read on out[0] sees end of file if node exits.
  close(in[0]);
  close(out[1]);
  // Kept open for the server's whole life; closing it is the stop signal.
  stdin_fd_ = in[1];
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start node");
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads until the first newline or 20 s; the 100 ms poll keeps the deadline checked, and end of
  // file or an error stops early.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // The first line is the port, e.g. "40123\n" gives 40123; nothing read or no number gives 0 and
  // throws.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the remote test server reported no port");
}

RemoteServer::~RemoteServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);  // the server ends when its input closes
  if (pid_ <= 0) return;
  // Waits up to 5 s, checking every 20 ms; poll with no descriptors serves as the sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
  }
  // Still running after the grace period: killed and reaped so no zombie is left.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string RemoteServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// ---- X -----------------------------------------------------------------------------------

XProbe::XProbe() : display_(XOpenDisplay(nullptr)) {
  // XOpenDisplay(nullptr) opens the display named by DISPLAY.
  if (!display_) throw std::runtime_error("cannot open the X display");
}
XProbe::~XProbe() {
  XCloseDisplay(display_);
}

bool XProbe::exists(unsigned long window) const {
  XErrorTrap trap(display_);
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) != 0;
}

bool XProbe::viewable(unsigned long window) const {
  XErrorTrap trap(display_);
  XWindowAttributes attributes;
  // IsViewable needs the window and all its ancestors mapped, so a hidden or unmapped window gives
  // false.
  return XGetWindowAttributes(display_, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

bool XProbe::geometry(unsigned long window, int& x, int& y, int& width, int& height) const {
  XErrorTrap trap(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  Window child = 0;
  // Translates the window's own origin to root coordinates, so x and y are the screen position of
  // its top-left corner, whatever frame sits around it.
  if (!XTranslateCoordinates(display_, window, attributes.root, 0, 0, &x, &y, &child)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

std::optional<SizeHints> XProbe::size_hints(unsigned long window) const {
  XErrorTrap trap(display_);
  XSizeHints hints{};
  long supplied = 0;
  // No WM_NORMAL_HINTS, or a window that is gone, gives nullopt; the min and max values mean
  // something only when their flag is set.
  if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return std::nullopt;
  SizeHints out;
  out.has_min = hints.flags & PMinSize;
  out.has_max = hints.flags & PMaxSize;
  out.min_width = hints.min_width;
  out.min_height = hints.min_height;
  out.max_width = hints.max_width;
  out.max_height = hints.max_height;
  return out;
}

void XProbe::screen_size(int& width, int& height) const {
  width = DisplayWidth(display_, DefaultScreen(display_));
  height = DisplayHeight(display_, DefaultScreen(display_));
}

std::string XProbe::name(unsigned long window) const {
  XErrorTrap trap(display_);
  Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // Asks for up to 1024 32-bit units of _NET_WM_NAME as UTF8_STRING; a missing property or another
  // type leaves the result empty.
  if (XGetWindowProperty(display_, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return out;
}

std::uint32_t XProbe::pixel(int x, int y) const {
  XErrorTrap trap(display_);
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  // No 24-bit colour equals 0xFFFFFFFF, so a failed read never looks like a pixel.
  if (!image) return 0xFFFFFFFF;
  // Keeps the low 24 bits as RGB, e.g. pure red compares as 0xFF0000.
  const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return value;
}

void XProbe::send_delete_window(unsigned long window) const {
  // The same WM_PROTOCOLS / WM_DELETE_WINDOW message a window manager sends, so GTK takes it as a
  // close request.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask and no propagation, X delivers the event to the client that created
  // the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

unsigned long xid_of(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // 0 while the widget has no GDK window, i.e. before it is realized.
  return native ? gdk_x11_window_get_xid(native) : 0;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Wakes the blocking iteration now and then so that the deadline is seen.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ok = false;
      break;
    }
    // Blocks until some source fires; the tick above bounds the wait to about 20 ms.
    g_main_context_iteration(nullptr, TRUE);
  }
  // Removed so the tick does not keep waking the loop after the call.
  g_source_remove(tick);
  return ok;
}

// ---- fixture -----------------------------------------------------------------------------

void DesktopTest::SetUp() {
  auto backend = make_platform_backend();
  ASSERT_TRUE(backend.ok()) << backend.error().message;
  backend_ = std::move(backend).value();
  // Null when the backend is not the GTK one, which the assertion then stops.
  gtk_ = dynamic_cast<GtkBackend*>(backend_.get());
  ASSERT_NE(gtk_, nullptr);
}

void DesktopTest::TearDown() {
  // Destroys the backend after each test, so the next starts with a fresh one.
  backend_.reset();
}

void DesktopTest::run_in_loop(const std::function<void()>& body) {
  // From a task, as the core's own work runs: tasks are held until the ready step returns.
  driver_.ready = [this, &body] {
    backend_->post([this, &body] {
      body();
      backend_->quit(0);
    });
  };
  EXPECT_EQ(backend_->run(driver_), 0);
}

bool DesktopTest::wait_for_page_colour(NativeWindow& window, std::uint32_t rgb) {
  XProbe x;
  const unsigned long xid = xid_of(window.gtk_window());
  int left = 0, top = 0, width = 0, height = 0;
  // Waits for a window larger than 20 x 20 whose screen pixel 10 px in from the bottom-right
  // corner has the colour, e.g. at 100,120 with 1000 x 700 it samples 1090,810.
  return pump_until([&] {
    return x.geometry(xid, left, top, width, height) && width > 20 && height > 20 &&
           x.pixel(left + width - 10, top + height - 10) == rgb;
  });
}

bool DesktopTest::wait_for_draw(GtkWidget* widget) {
  int draws = 0;
  // Connected after, so the count rises once the widget's own drawing is done; returning FALSE
  // lets later handlers run.
  const gulong handler = g_signal_connect_after(
      widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return FALSE;
      }),
      &draws);
  gtk_widget_queue_draw(widget);
  const bool ok = pump_until([&] { return draws >= 1; }, std::chrono::seconds(10));
  g_signal_handler_disconnect(widget, handler);
  return ok;
}

void DesktopTest::screenshot(const std::string& name) {
  const char* dir = std::getenv("QV_ARTIFACT_DIR");
  // With QV_ARTIFACT_DIR unset or empty, shots go to the current directory.
  const std::filesystem::path folder = dir && *dir ? dir : ".";
  std::filesystem::create_directories(folder);
  // Sends pending requests to the X server before the separate program captures the root window.
  gdk_display_sync(gdk_display_get_default());
  const std::string file = (folder / (name + ".png")).string();
  EXPECT_EQ(run_program({"import", "-window", "root", file}), 0) << "screenshot " << file;
}

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Searches PATH; -1 when the spawn or wait fails or the child ends by a signal, else its exit
  // status.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::shell::gtk::testing
