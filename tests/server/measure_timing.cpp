// One-off measurement, not run by CTest: how long the port clean-up takes when nothing listens,
// how long after a listener comes up the readiness wait returns, and how long the check of a
// listener's owner takes (it reads every process's descriptors).
//   qv_server_timing [rounds]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "server/listener_ownership.h"
#include "server/port_cleanup.h"
#include "server/readiness.h"
#include "server_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::server::testing::free_ephemeral_port;

// Times in the unit the caller collected, microseconds or milliseconds.
struct Summary {
  double median, mean, max;
};

// Takes the vector by value, so sorting leaves the caller's copy alone. For an even count the
// median is the upper of the two middle values.
Summary summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (const double x : v) sum += x;
  return {v[v.size() / 2], sum / static_cast<double>(v.size()), v.back()};
}

// Opens a loopback TCP listener with SO_REUSEADDR and a backlog of 8. It returns -1 after closing
// the socket if bind or listen fails.
int listen_on(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  // 20 readiness rounds unless a count is given; atoi gives 0 for text that is not a number, which
  // skips the readiness loop.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;

  std::vector<double> cleanup_us;
  // Each run frees a port just taken from free_ephemeral_port, so nothing is listening on it.
  for (int i = 0; i < 1000; ++i) {
    const std::uint16_t port = free_ephemeral_port();
    const auto start = Clock::now();
    qv::server::free_port(port);
    cleanup_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  const Summary c = summarise(cleanup_us);
  std::printf(
      "free_port, nothing listening (1000 runs): median %.1f us, mean %.1f us, max %.1f us\n",
      c.median, c.mean, c.max);

  // A fixed seed repeats the same delays, from 0 to 399 ms, on every run, so results can be
  // compared.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_ms(0, 399);
  std::vector<double> ready_ms;
  for (int i = 0; i < rounds; ++i) {
    const std::uint16_t port = free_ephemeral_port();
    std::promise<Clock::time_point> returned;
    auto returned_at = returned.get_future();
    // The waiter starts before the listener exists, so the time measured runs from the listener
    // coming up to wait_for_port returning.
    std::thread waiter([&] {
      qv::server::wait_for_port(port, std::chrono::seconds(10));
      returned.set_value(Clock::now());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    const auto up = Clock::now();
    const int fd = listen_on(port);
    // get blocks until the waiter has recorded its return time; the join after it then cannot wait
    // long.
    const auto back = returned_at.get();
    waiter.join();
    if (fd >= 0) ::close(fd);
    ready_ms.push_back(std::chrono::duration<double, std::milli>(back - up).count());
  }
  const Summary r = summarise(ready_ms);
  std::printf(
      "wait_for_port, listener up to return (%d runs): median %.1f ms, mean %.1f ms, max %.1f ms\n",
      rounds, r.median, r.mean, r.max);

  std::vector<double> owner_ms;
  const std::uint16_t owned_port = free_ephemeral_port();
  const int owned = listen_on(owned_port);
  // Each round checks the same listener against this process's id; the loop is skipped if the
  // listener could not be opened.
  for (int i = 0; i < 200 && owned >= 0; ++i) {
    const auto start = Clock::now();
    const auto ownership = qv::server::port_ownership(owned_port, ::getpid());
    owner_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A result other than Ours ends the program with status 1, since the timing would not be of
    // the case meant.
    if (ownership.kind != qv::server::PortOwnership::Kind::Ours) {
      std::printf("port_ownership did not find the listener ours\n");
      return 1;
    }
  }
  if (owned >= 0) ::close(owned);
  const Summary o = summarise(owner_ms);
  std::printf(
      "port_ownership, own listener (200 runs): median %.2f ms, mean %.2f ms, max %.2f ms\n",
      o.median, o.mean, o.max);
  return 0;
}
