#pragma once
// An RGBA image: 8 bits a channel, rows top to bottom, no padding.

#include <cstdint>
#include <vector>

namespace qv::shell {

struct Image {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace qv::shell
