// Start-up time and memory of a window on the start page: the shell's GTK backend beside a bare
// GTK + WebKitGTK program that loads the same page, in the same run. Run under a display:
//   tests/gtk/xvfb_session.py -- qv_bench_shell_startup [runs]
// Each run starts a child process (this program with --child shell|bare), which reports when the
// start page's load has finished and, after a short settling time, the summed proportional set
// size (PSS) of itself and its descendants (the web engine's processes).

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/window_settings.h"
#include "launcher/assets/embedded_assets.h"
#include "shell/app.h"
#include "shell/backend.h"

// Declared so that posix_spawn can hand each child this process's environment unchanged, including
// the display it runs under.
extern char** environ;

namespace {

// The child waits this long after its load finishes before it reads PSS, so the engine's processes
// have time to settle.
constexpr guint kSettleMs = 1000;

// CLOCK_MONOTONIC is system-wide, so the child's "loaded" stamp can be subtracted from the
// parent's spawn stamp.
long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The bare child gets the same bytes the shell serves for /index.html. A small fallback page keeps
// that child loading if the key is absent.
std::string start_page() {
  auto page = qv::launcher::make_embedded_assets().get("/index.html");
  if (!page) return "<!DOCTYPE html><p>missing start page</p>";
  return std::string(page->begin(), page->end());
}

// PSS in KiB of `pid` and every process below it.
long summed_pss_kib(pid_t root) {
  // Maps each process to its parent by reading /proc/PID/stat. A process that exits during the
  // scan is skipped when getline fails.
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may hold spaces or ')', so parsing starts after the last
    // ')'. Skipping ") " leaves "state ppid ...": for example, "812 (Web Content) S 800" gives
    // state S and ppid 800.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[std::stoi(name)] = ppid;
  }
  // Passes repeat until none adds a pid. A single pass in pid order can meet a grandchild before
  // its parent has joined the set.
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (tree.count(ppid) && !tree.count(pid)) grew = tree.insert(pid).second;
    }
  }
  long total = 0;
  for (pid_t pid : tree) {
    // Only the first "Pss:" line of smaps_rollup is summed, and other lines are skipped. A process
    // whose file cannot be read adds nothing.
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string unit;
    while (rollup >> key) {
      if (key == "Pss:") {
        rollup >> value >> unit;
        total += value;
        break;
      }
      rollup.ignore(1 << 12, '\n');
    }
  }
  return total;
}

// Prints the load stamp at once. After kSettleMs it prints the tree's PSS and then calls quit, so
// the parent always receives "loaded" before "pss". The callback is copied to the heap because the
// timeout fires after this call returns.
void report_and_quit_later(std::function<void()> quit) {
  std::printf("loaded %lld\n", monotonic_ns());
  std::fflush(stdout);
  auto* q = new std::function<void()>(std::move(quit));
  g_timeout_add(
      kSettleMs,
      [](gpointer data) -> gboolean {
        std::printf("pss %ld\n", summed_pss_kib(getpid()));
        std::fflush(stdout);
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      q);
}

// ---- child: the shell's backend ------------------------------------------------------------

class StartupDriver : public qv::shell::BackendEvents {
 public:
  qv::shell::Backend* backend = nullptr;
  qv::shell::assets::AssetTable table = qv::launcher::make_embedded_assets();
  // Set by the first finished load. Later loads do not print a second report.
  bool reported = false;

  void on_loop_ready() override {
    // The launcher's main-window settings, made visible, so the measured window matches the one
    // the shell opens.
    qv::shell::context::WindowSettings settings = qv::config::main_window_settings();
    settings.visible = true;
    (void)backend->create_window(settings, "index.html");
  }
  bool on_close_requested(std::string_view) override { return true; }
  void on_window_event(std::string_view, const qv::shell::WindowEvent&) override {}
  void on_page_load_finished(std::string_view, const qv::shell::PageLoadEvent&) override {
    if (reported) return;
    reported = true;
    report_and_quit_later([this] { backend->quit(0); });
  }
  void on_menu_event(const qv::shell::MenuEvent&) override {}
  void on_tray_icon_event(std::string_view, const qv::shell::TrayIconEvent&) override {}
  // Every page command is refused, because only start-up and memory are measured.
  void on_page_message(const qv::shell::PageMessage&,
                       std::function<void(qv::shell::PageReply)> reply) override {
    reply({false, "\"no commands here\""});
  }
  // Moves the served bytes into the asset and copies the MIME type into an owned string.
  std::optional<Asset> serve_own_origin(std::string_view path) override {
    auto served = table.serve(path);
    if (!served) return std::nullopt;
    return Asset{std::move(served->bytes), std::string(served->mime_type)};
  }
};

int run_shell_child() {
  auto backend = qv::shell::make_platform_backend();
  if (!backend) {
    std::fprintf(stderr, "%s\n", backend.error().message.c_str());
    return 1;
  }
  StartupDriver driver;
  driver.backend = backend->get();
  return (*backend)->run(driver);
}

// ---- child: the floor, GTK and WebKitGTK alone -----------------------------------------------

int run_bare_child() {
  gtk_init(nullptr, nullptr);
  // Static so that the captureless scheme handler can reach it. It lives until exit, so the memory
  // stream over it needs no free function.
  static const std::string page = start_page();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // A fresh context with a custom "bare" scheme lets this child load the page bytes from memory,
  // much as the shell serves its own origin.
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      context, "bare",
      [](WebKitURISchemeRequest* request, gpointer) {
        GInputStream* stream = g_memory_input_stream_new_from_data(
            page.data(), static_cast<gssize>(page.size()), nullptr);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()),
                                         "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  // The unary plus turns the captureless lambda into a function pointer for G_CALLBACK. The static
  // flag lets only the first WEBKIT_LOAD_FINISHED report.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     static bool reported = false;
                     if (event != WEBKIT_LOAD_FINISHED || reported) return;
                     reported = true;
                     report_and_quit_later([] { gtk_main_quit(); });
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  // Reached only after the settle timer has printed PSS and quit the main loop.
  gtk_widget_destroy(window);
  g_object_unref(context);
  return 0;
}

// ---- parent ----------------------------------------------------------------------------------

struct Sample {
  double startup_ms = 0;
  long pss_kib = 0;
};

// The pipe is O_CLOEXEC, so only the copy dup2'd onto the child's fd 1 crosses exec. The start
// stamp is taken just before the spawn, so startup_ms spans process launch to load finish.
bool run_child(const char* self, const char* kind, Sample& out) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const char* argv[] = {self, "--child", kind, nullptr};
  pid_t pid = 0;
  const long long started = monotonic_ns();
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that fgets reaches EOF once the child's stdout closes.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return false;
  }
  FILE* in = fdopen(pipe_fds[0], "r");
  char line[256];
  bool have_load = false, have_pss = false;
  // Reads until EOF and ignores unknown lines. Success needs both the "loaded" and the "pss" line.
  while (in && std::fgets(line, sizeof line, in)) {
    long long loaded = 0;
    long pss = 0;
    if (std::sscanf(line, "loaded %lld", &loaded) == 1) {
      out.startup_ms = static_cast<double>(loaded - started) / 1e6;
      have_load = true;
    } else if (std::sscanf(line, "pss %ld", &pss) == 1) {
      out.pss_kib = pss;
      have_pss = true;
    }
  }
  if (in) std::fclose(in);
  int status = 0;
  // Reaps the child. Its exit status is not checked.
  waitpid(pid, &status, 0);
  return have_load && have_pss;
}

// For an even count this picks the upper middle value: sorted {10, 12, 15, 20} gives 15. The
// vector must not be empty, which runs >= 1 ensures.
template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode. Any kind other than "shell" runs the bare child.
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
    return std::strcmp(argv[2], "shell") == 0 ? run_shell_child() : run_bare_child();
  }
  // Defaults to 5 runs. A non-numeric or non-positive argument becomes 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Children are spawned by this executable's absolute path, so the working directory does not
  // matter.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::map<std::string, std::vector<Sample>> samples;
  for (int i = 0; i < runs; ++i) {
    for (const char* kind : {"shell", "bare"}) {  // interleaved: both see the same machine state
      Sample s;
      // One failed child ends the whole benchmark with exit code 1.
      if (!run_child(self.c_str(), kind, s)) {
        std::fprintf(stderr, "the %s child failed\n", kind);
        return 1;
      }
      samples[kind].push_back(s);
    }
  }
  for (const char* kind : {"shell", "bare"}) {
    std::vector<double> times;
    std::vector<long> pss;
    for (const auto& s : samples[kind]) {
      times.push_back(s.startup_ms);
      pss.push_back(s.pss_kib);
    }
    // PSS is in KiB, so dividing by 1024 gives MiB: for example, 204800 KiB prints 200.0.
    std::printf(
        "%-5s: start to start-page load finished, median of %d: %.0f ms; summed PSS %.1f MiB\n",
        kind, runs, median(times), static_cast<double>(median(pss)) / 1024.0);
  }
  return 0;
}
