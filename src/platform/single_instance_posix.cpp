/*
 * Ensures only one launcher per name runs for this user on POSIX. The first start takes an
 * exclusive flock on a lock file in a private folder and listens on a Unix socket beside it. Later
 * starts send their command line over that socket and wait for a one-byte answer.
 * claim_or_hand_over alternates between trying the lock and trying one hand-over until it wins the
 * lock, a hand-over is taken, or patience runs out. The winner's FirstInstance::State owns the
 * lock, the listener and a wake pipe; serve starts one thread that polls the listener and the pipe
 * and passes each received command line to the handler.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/single_instance.h"
#include "platform/thread.h"

namespace qv::platform {

namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kSocketSuffix = ".sock";
// The single byte sent back when the handler took the command line; any other reply, or none,
// counts as not taken.
constexpr char kTaken = 'y';
constexpr int kListenBacklog = 16;
// Sleep between rounds of claim_or_hand_over.
constexpr std::chrono::milliseconds kRetryPause{50};
// A later start that stops halfway must not hold the first launcher's receiving thread.
constexpr std::chrono::seconds kPeerTimeout{2};
// Bounds the sender's wait for the answer byte; past it the round fails and the loop retries until
// its deadline.
constexpr std::chrono::seconds kAnswerTimeout{5};
// claim_folder refuses the /tmp folder unless all group and other bits (077) are clear, which this
// mode gives.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;

// Owns one descriptor, where -1 means none. Moving leaves the source at -1, so each descriptor is
// closed exactly once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the held descriptor, if any, before taking the new one; reset() alone just closes.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Builds an error that reads "context: OS text" for the given errno value.
IoError with_context(std::string what, int code) {
  return IoError::own(what + ": " + io_error_text(IoError::from_os(code)));
}

// Sets a send or receive timeout in whole seconds; a failing setsockopt is ignored, which leaves
// the socket without a limit.
void set_timeout(int fd, int option, std::chrono::seconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count());
  (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Loops over short sends and EINTR until every byte is out. MSG_NOSIGNAL makes a closed peer a
// failed send instead of SIGPIPE. Any error, or a send of 0 bytes, returns false.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The folder of the claim: the session's runtime folder, else (none set, or none there) a
// folder of the user's own in /tmp.
Result<std::filesystem::path, IoError> claim_folder(std::string_view name) {
  // Only an absolute path naming an existing directory is used; a relative or missing one falls
  // through to /tmp.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return std::filesystem::path(runtime);
  }
  const auto uid = ::getuid();
  // For example, name "qv" and uid 1000 give /tmp/qv-1000.
  std::filesystem::path folder =
      "/tmp/" + std::string(name) + "-" + std::to_string(static_cast<unsigned long>(uid));
  // EEXIST is accepted because the path may remain from an earlier run, or be something else; the
  // lstat check below decides.
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    return Unexpected{with_context("cannot create " + folder.string(), errno)};
  }
  struct stat st {};
  // lstat, not stat, so a symlink at this path is seen as a link and refused rather than followed.
  if (::lstat(folder.c_str(), &st) != 0) {
    return Unexpected{with_context("cannot examine " + folder.string(), errno)};
  }
  // Anyone else who could write there could put a socket of theirs in our place.
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) {
    return Unexpected{
        IoError::own(folder.string() + " is not a folder that only this user may use")};
  }
  return folder;
}

// A path whose bytes plus the terminating NUL would not fit in sun_path is refused rather than cut
// short.
Result<sockaddr_un, IoError> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return Unexpected{IoError::own("the hand-over socket's path is too long: " + text)};
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// One try at handing over: true when the first launcher answered that it took the command line.
bool try_hand_over(const sockaddr_un& address, std::string_view payload) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;  // not listening yet, or a socket left by a launcher that is gone
  }
  // Shutting down the write side gives receive_one its end-of-file, which is how it knows the
  // payload is complete.
  if (!write_all(fd.get(), payload) || ::shutdown(fd.get(), SHUT_WR) != 0) return false;
  set_timeout(fd.get(), SO_RCVTIMEO, kAnswerTimeout);
  char answer = 0;
  ssize_t n = 0;
  do {
    n = ::recv(fd.get(), &answer, 1, 0);
  } while (n < 0 && errno == EINTR);
  // A connection closed without a byte (the handler declined, or the payload went over the limit)
  // is false, so the caller retries.
  return n == 1 && answer == kTaken;
}

}  // namespace

// Everything a won claim owns. After the destructor body, members are destroyed in reverse order,
// so the listener closes before the lock is released.
struct FirstInstance::State {
  UniqueFd lock;      // flock held while this is open
  UniqueFd listener;  // the bound, listening hand-over socket
  UniqueFd wake_read;
  UniqueFd wake_write;  // closed to stop the receiving thread
  ThreadHandle receiver;

  // Closing the write end makes poll report the pipe's read end, which ends the thread. Joining
  // here, before any member closes, keeps the thread from polling closed descriptors.
  ~State() {
    wake_write.reset();
    if (receiver.joinable()) receiver.join();
  }
};

FirstInstance::FirstInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
FirstInstance::FirstInstance(FirstInstance&&) noexcept = default;
FirstInstance& FirstInstance::operator=(FirstInstance&&) noexcept = default;
// Defaulted here, where State is a complete type, so the unique_ptr can destroy it.
FirstInstance::~FirstInstance() = default;

namespace {

// Reads one later start's command line and answers it.
void receive_one(int listener, const HandOverHandler& handler) {
  // A failed accept just ends this call; the poll loop calls again on the next readiness.
  UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer.valid()) return;
  ucred cred{};
  socklen_t cred_size = sizeof cred;
  // SO_PEERCRED gives the connecting process's credentials; a peer of another uid is closed
  // without an answer.
  if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &cred_size) != 0 ||
      cred.uid != ::getuid()) {
    return;  // only this user's own starts may hand over
  }
  set_timeout(peer.get(), SO_RCVTIMEO, kPeerTimeout);
  set_timeout(peer.get(), SO_SNDTIMEO, kPeerTimeout);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const auto n = ::recv(peer.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // stalled or broken: no answer
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Checked after each append, so reading stops once the total passes kMaxHandOverBytes, at most
    // one buffer beyond it.
    if (bytes.size() > kMaxHandOverBytes) return;
  }
  // The byte is sent only on acceptance. A failed send is ignored, since the peer then just sees
  // no answer.
  if (handler(decode_hand_over(bytes))) (void)write_all(peer.get(), std::string_view(&kTaken, 1));
}

}  // namespace

// Starts the receiving thread once; a call while it runs fails. The wake pipe is made here so that
// the destructor has a descriptor to close that wakes the thread's poll.
Result<void, IoError> FirstInstance::serve(HandOverHandler handler) {
  if (state_->receiver.joinable()) return Unexpected{IoError::own("already receiving")};
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return Unexpected{IoError::last_os_error()};
  state_->wake_read.reset(wake[0]);
  state_->wake_write.reset(wake[1]);
  // The thread gets raw descriptors, not their owners; they stay open because ~State joins the
  // thread before its members close.
  const int listener = state_->listener.get();
  const int wake_read = state_->wake_read.get();
  auto started = start_thread(ThreadOptions{"hand-over", 0},
                              [listener, wake_read, handler = std::move(handler)]() {
                                for (;;) {
                                  pollfd fds[2] = {{listener, POLLIN, 0}, {wake_read, POLLIN, 0}};
                                  // Any poll error other than EINTR ends the thread, and no
                                  // further hand-overs are received.
                                  if (::poll(fds, 2, -1) < 0) {
                                    if (errno == EINTR) continue;
                                    return;
                                  }
                                  // Checked before the listener so that a pending connection does
                                  // not hold up the release.
                                  if (fds[1].revents != 0) return;  // the claim is being released
                                  if ((fds[0].revents & POLLIN) != 0)
                                    receive_one(listener, handler);
                                }
                              });
  if (!started) return Unexpected{IoError::own(started.error().message)};
  state_->receiver = std::move(started).value();
  return {};
}

// Example: with patience 0 the deadline has passed after the first failed hand-over, so exactly
// one lock try and one hand-over are made.
Result<InstanceClaim, IoError> claim_or_hand_over(std::string_view name,
                                                  const std::vector<std::string>& args,
                                                  std::chrono::milliseconds patience) {
  auto folder = claim_folder(name);
  if (!folder) return Unexpected{std::move(folder).error()};
  const auto lock_path = folder.value() / (std::string(name) + std::string(kLockSuffix));
  const auto socket_path = folder.value() / (std::string(name) + std::string(kSocketSuffix));
  auto address = socket_address(socket_path);
  if (!address) return Unexpected{std::move(address).error()};
  const auto payload = encode_hand_over(args);

  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Reopened each round and closed at the round's end when the lock is not won. O_NOFOLLOW
    // refuses a symlink at the lock path.
    UniqueFd lock(
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode));
    if (!lock.valid()) {
      return Unexpected{with_context("cannot open " + lock_path.string(), errno)};
    }
    int locked = 0;
    do {
      locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // The flock lasts while this descriptor stays open, which is why the descriptor moves into
    // State.
    if (locked == 0) {
      // Ours alone now: whatever socket is there was left by a launcher that is gone.
      if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
        return Unexpected{with_context("cannot remove " + socket_path.string(), errno)};
      }
      UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (!listener.valid()) return Unexpected{IoError::last_os_error()};
      if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value()),
                 sizeof address.value()) != 0) {
        return Unexpected{with_context("cannot bind " + socket_path.string(), errno)};
      }
      if (::listen(listener.get(), kListenBacklog) != 0) {
        return Unexpected{with_context("cannot listen on " + socket_path.string(), errno)};
      }
      auto state = std::make_unique<FirstInstance::State>();
      state->lock = std::move(lock);
      state->listener = std::move(listener);
      return InstanceClaim{FirstInstance(std::move(state))};
    }
    // Only EWOULDBLOCK means another launcher holds the lock; any other flock error ends the
    // claim.
    if (errno != EWOULDBLOCK) {
      return Unexpected{with_context("cannot lock " + lock_path.string(), errno)};
    }
    if (try_hand_over(address.value(), payload)) return InstanceClaim{HandedOver{}};
    // Checked after the hand-over, so at least one hand-over is always tried.
    if (std::chrono::steady_clock::now() >= deadline) {
      return Unexpected{
          IoError::own("another launcher holds " + lock_path.string() + " but took no hand-over")};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace qv::platform
