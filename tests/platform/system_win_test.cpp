// TCP connections, threads and the clock on Windows, with real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/io_error.h"
#include "platform/tcp.h"
#include "platform/thread.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 and a free port; its own Winsock start, so that the
// platform's is not needed for it.
class Listener {
 public:
  // sin_port stays 0 from the zeroed struct, so the system picks a free port, which getsockname
  // reads back below. WSAStartup is counted per call and paired with the WSACleanup in the
  // destructor.
  Listener() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(socket_, 8) != 0) {
      throw std::runtime_error("listen failed");
    }
    int length = sizeof a;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    // The socket is closed before WSACleanup releases this object's Winsock start.
    close();
    ::WSACleanup();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void close() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    // Resetting the handle lets close run twice, once from a test and again from the destructor,
    // without closing a handle twice.
    socket_ = INVALID_SOCKET;
  }
  std::uint16_t port() const { return port_; }
  // Accepts one connection and reads from it until the peer closes; gives the bytes received.
  std::string accept_and_read() {
    // Blocks until a connection is queued. The tests call this after the client has already
    // closed, so the connection is waiting and the read ends at once.
    const SOCKET peer = ::accept(socket_, nullptr, nullptr);
    if (peer == INVALID_SOCKET) throw std::runtime_error("accept failed");
    std::string received;
    char buffer[256];
    int n = 0;
    while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0) received.append(buffer, n);
    ::closesocket(peer);
    if (n < 0) throw std::runtime_error("recv failed");
    return received;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

// An empty read proves the client closed without sending anything.
TEST(TcpConnect, OneAttemptToANumericAddressClosedWithoutData) {
  Listener listener;
  const std::string address = "127.0.0.1:" + std::to_string(listener.port());
  {
    auto open = tcp_connect(address);
    ASSERT_TRUE(open) << io_error_text(open.error());
    EXPECT_TRUE(open->is_open());
    open->close();
    EXPECT_FALSE(open->is_open());
  }
  EXPECT_EQ(listener.accept_and_read(), "");

  listener.close();
  auto refused = tcp_connect(address);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().os_code, WSAECONNREFUSED);
  // The text is the system message followed by the numeric code, here 10061.
  EXPECT_EQ(io_error_text(refused.error()),
            os_error_message(WSAECONNREFUSED) + " (os error 10061)");

  for (const char* bad :
       {"localhost:80", "127.0.0.1", "127.0.0.1:70000", "127.0.0.1:-1", "", "[::1]", "1.2.3:80"}) {
    SCOPED_TRACE(bad);
    auto r = tcp_connect(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(io_error_text(r.error()), "invalid socket address");
  }
}

TEST(TcpConnect, StreamsMoveTheirSocket) {
  Listener listener;
  auto open = tcp_connect("127.0.0.1:" + std::to_string(listener.port()));
  ASSERT_TRUE(open);
  TcpStream moved = std::move(open.value());
  // The moved-from stream must report closed, so its destructor cannot close the socket that now
  // belongs to another stream.
  EXPECT_FALSE(open->is_open());
  EXPECT_TRUE(moved.is_open());
  TcpStream target;
  target = std::move(moved);
  EXPECT_TRUE(target.is_open());
  target.close();
  // Closing the move-assigned target is what ends the peer's stream here, giving an empty read.
  EXPECT_EQ(listener.accept_and_read(), "");
}

// The name the system keeps for the calling thread, when it keeps names.
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

std::optional<std::string> own_thread_name() {
  // The function is looked up at run time, so a system without it gives nullopt instead of failing
  // to load. A failed call gives a marker string, so the name comparison fails visibly.
  const HMODULE kernel = ::GetModuleHandleW(L"kernelbase.dll");
  FARPROC proc = kernel != nullptr ? ::GetProcAddress(kernel, "GetThreadDescription") : nullptr;
  if (proc == nullptr) return std::nullopt;
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(proc));
  PWSTR name = nullptr;
  if (FAILED(get(::GetCurrentThread(), &name))) return "<GetThreadDescription failed>";
  std::string text = win::to_utf8(name);
  ::LocalFree(name);
  return text;
}

// The name holds non-ASCII UTF-8 bytes that must survive the trip through wide text. It is checked
// only when the system keeps names. The stack size is measured from inside the thread: high minus
// low must be at least 8 MiB, 8388608 bytes.
TEST(Threads, NamedThreadGetsItsNameAndItsStackAndGivesItsValue) {
  auto started =
      spawn_named_thread("qv-context-builder \xE2\x80\x94 long name", 8 * 1024 * 1024, [] {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        ::GetCurrentThreadStackLimits(&low, &high);
        return std::make_pair(own_thread_name(), static_cast<std::size_t>(high - low));
      });
  ASSERT_TRUE(started) << started.error().message;
  const auto value = started->join();
  ASSERT_TRUE(value);
  if (value->first) {
    EXPECT_EQ(*value->first, "qv-context-builder \xE2\x80\x94 long name");
  }
  EXPECT_GE(value->second, 8u * 1024 * 1024);
}

TEST(Clock, SleepLastsAtLeastItsDuration) {
  for (const auto duration : {1ms, 15ms, 40ms}) {
    SCOPED_TRACE(duration.count());
    const Instant before = monotonic_now();
    sleep_for(duration);
    // Only a lower bound is checked, because a busy machine may oversleep.
    EXPECT_GE(monotonic_now() - before, duration);
  }
}

}  // namespace
}  // namespace qv::platform
