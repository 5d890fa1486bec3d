#pragma once

#include <cstdint>

namespace qv::server {

// The fixed TCP port of the local server on 127.0.0.1.
inline constexpr std::uint16_t SERVER_PORT = 3000;

}  // namespace qv::server
