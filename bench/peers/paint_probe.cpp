// Watches the X screen until a page is painted, for the peer comparison (peers.py).
//   qv_bench_paint_probe [--timeout SECONDS] RRGGBB:TOLERANCE:MIN_PIXELS...
// The page counts as painted once every colour is on screen in at least MIN_PIXELS pixels (each
// channel within TOLERANCE; every second pixel of every second row is looked at, so MIN_PIXELS
// counts a quarter of the screen's pixels). The probe first waits until the screen does NOT show
// the page, then prints "ready"; from then on it grabs the whole root window every 10 ms through
// shared memory (cheap for the X server and for the programs measured) and, at the first grab
// that shows the page, prints "painted <CLOCK_MONOTONIC ns at the grab's start>" and ends.
// Exit codes: 0 painted, 1 timed out, 2 bad arguments or no display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ColourRule {
  int red = 0, green = 0, blue = 0;
  int tolerance = 0;
  long min_pixels = 0;
};

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool parse_rule(const char* text, ColourRule& rule) {
  unsigned rgb = 0;
  int tolerance = 0;
  long min_pixels = 0;
  if (std::sscanf(text, "%6x:%d:%ld", &rgb, &tolerance, &min_pixels) != 3) return false;
  rule.red = static_cast<int>((rgb >> 16) & 0xff);
  rule.green = static_cast<int>((rgb >> 8) & 0xff);
  rule.blue = static_cast<int>(rgb & 0xff);
  rule.tolerance = tolerance;
  rule.min_pixels = min_pixels;
  return tolerance >= 0 && min_pixels > 0;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// One screen-sized image in a shared memory segment that the X server fills.
class ScreenGrab {
 public:
  ScreenGrab(Display* display, int width, int height) : display_(display) {
    const int screen = DefaultScreen(display);
    image_ =
        XShmCreateImage(display, DefaultVisual(display, screen),
                        static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                        &segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_) return;
    segment_.shmid =
        shmget(IPC_PRIVATE,
               static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height),
               IPC_CREAT | 0600);
    if (segment_.shmid < 0) return;
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    attached_ = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment_);
    XSync(display, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);  // goes once both sides have detached
  }
  ~ScreenGrab() {
    if (attached_) XShmDetach(display_, &segment_);
    if (segment_.shmaddr && segment_.shmaddr != reinterpret_cast<char*>(-1))
      shmdt(segment_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  bool usable() const { return attached_ && image_->bits_per_pixel == 32; }
  const XImage* take(Window root) {
    return XShmGetImage(display_, root, image_, 0, 0, AllPlanes) ? image_ : nullptr;
  }

 private:
  Display* display_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

// Whether one grab of the screen shows every colour in enough pixels (a 24/32-bit TrueColor
// screen, Xvfb's default).
bool shows_page(ScreenGrab& grab, Window root, const std::vector<ColourRule>& rules) {
  const XImage* image = grab.take(root);
  if (!image) return false;
  std::vector<long> counts(rules.size(), 0);
  for (int y = 0; y < image->height; y += 2) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
    for (int x = 0; x < image->width; x += 2) {
      const std::uint32_t p = row[x];
      const int r = static_cast<int>((p >> 16) & 0xff);
      const int g = static_cast<int>((p >> 8) & 0xff);
      const int b = static_cast<int>(p & 0xff);
      for (std::size_t i = 0; i < rules.size(); ++i) {
        const ColourRule& c = rules[i];
        if (std::abs(r - c.red) <= c.tolerance && std::abs(g - c.green) <= c.tolerance &&
            std::abs(b - c.blue) <= c.tolerance)
          ++counts[i];
      }
    }
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (counts[i] < rules[i].min_pixels) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double timeout_s = 60;
  std::vector<ColourRule> rules;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout_s = std::atof(argv[++i]);
      continue;
    }
    ColourRule rule;
    if (!parse_rule(argv[i], rule)) {
      std::fprintf(stderr, "paint_probe: bad colour rule %s (RRGGBB:TOLERANCE:MIN_PIXELS)\n",
                   argv[i]);
      return 2;
    }
    rules.push_back(rule);
  }
  if (rules.empty()) {
    std::fprintf(stderr, "paint_probe: no colour rule given\n");
    return 2;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "paint_probe: cannot open the display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display.get());
  XWindowAttributes attributes{};
  XGetWindowAttributes(display.get(), root, &attributes);
  ScreenGrab grab(display.get(), attributes.width, attributes.height);
  if (!grab.usable()) {
    std::fprintf(stderr, "paint_probe: no shared-memory grab of a 32-bit screen\n");
    return 2;
  }
  const long long deadline = monotonic_ns() + static_cast<long long>(timeout_s * 1e9);
  const timespec pause{0, 10 * 1000 * 1000};

  // What an earlier run left on screen must be gone first, or its page would count.
  while (shows_page(grab, root, rules)) {
    if (monotonic_ns() > deadline) return 1;
    nanosleep(&pause, nullptr);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (monotonic_ns() < deadline) {
    const long long grabbed = monotonic_ns();
    if (shows_page(grab, root, rules)) {
      std::printf("painted %lld\n", grabbed);
      std::fflush(stdout);
      return 0;
    }
    nanosleep(&pause, nullptr);
  }
  return 1;
}
