#pragma once
// TCP client connections to numeric addresses.

#include <string_view>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// An open TCP connection; closed when released.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(long long native) : native_(native) {}
  TcpStream(TcpStream&& other) noexcept : native_(other.native_) { other.native_ = -1; }
  TcpStream& operator=(TcpStream&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.native_;
      other.native_ = -1;
    }
    return *this;
  }
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream() { close(); }

  bool is_open() const { return native_ >= 0; }
  // Closes the connection without sending or reading anything; the result is not reported.
  void close();

 private:
  long long native_ = -1;  // the socket: a descriptor on POSIX, a SOCKET on Windows
};

// One connection attempt to "a.b.c.d:port" or "[v6]:port". No name lookup, no time limit of
// its own. A text of another form fails with "invalid socket address".
Result<TcpStream, IoError> tcp_connect(std::string_view address);

}  // namespace qv::platform
