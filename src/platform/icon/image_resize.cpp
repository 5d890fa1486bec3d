/*
 * Resizes an RGBA image in two separable passes on alpha-premultiplied floats: axis_taps gives
 * each target column and row its weighted source indices, a horizontal pass builds a buffer of
 * target width by source height, and a vertical pass sums its rows and divides colour back by
 * alpha.
 */
#include "platform/icon/image_resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qv::platform {
namespace {

struct Tap {
  std::size_t index;
  float weight;
};

// For each target index along one axis, the source indices and weights that make it.
std::vector<std::vector<Tap>> axis_taps(std::size_t from, std::size_t to) {
  std::vector<std::vector<Tap>> taps(to);
  // Shrinking: each target index covers `scale` source pixels, weighted by overlap; from 4 to 2,
  // scale is 2, so target 1 spans 2 to 4 and takes sources 2 and 3 at 0.5 each.
  const double scale = static_cast<double>(from) / static_cast<double>(to);
  for (std::size_t o = 0; o < to; ++o) {
    auto& list = taps[o];
    if (from >= to) {
      const double begin = static_cast<double>(o) * scale;
      const double end = begin + scale;
      for (auto k = static_cast<std::size_t>(begin); k < from && static_cast<double>(k) < end;
           ++k) {
        const double overlap =
            std::min(end, static_cast<double>(k + 1)) - std::max(begin, static_cast<double>(k));
        if (overlap > 0) list.push_back({k, static_cast<float>(overlap / scale)});
      }
    } else {
      // Growing: the target pixel's centre in source space, clamped to the edges; from 2 to 4,
      // target 1 gives 0.25, so taps are source 0 at 0.75 and source 1 at 0.25.
      const double centre = std::clamp((static_cast<double>(o) + 0.5) * scale - 0.5, 0.0,
                                       static_cast<double>(from - 1));
      const auto k = static_cast<std::size_t>(centre);
      const auto t = static_cast<float>(centre - static_cast<double>(k));
      list.push_back({k, 1.0f - t});
      if (k + 1 < from && t > 0) list.push_back({k + 1, t});
    }
  }
  return taps;
}

}  // namespace

shell::Image resize_image(const shell::Image& source, std::uint32_t width, std::uint32_t height) {
  shell::Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // The zero-filled output is returned as is when either image is empty, which also keeps
  // axis_taps from dividing by zero or wrapping from - 1 below zero.
  if (width == 0 || height == 0 || source.width == 0 || source.height == 0) return out;

  const std::size_t sw = source.width;
  const std::size_t sh = source.height;
  std::vector<float> premultiplied(sw * sh * 4);
  for (std::size_t p = 0; p < sw * sh; ++p) {
    const float alpha = source.rgba[p * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // Alpha stays on the 0 to 255 scale, so colours scale by alpha / 255.
      premultiplied[p * 4 + c] = static_cast<float>(source.rgba[p * 4 + c]) * alpha / 255.0f;
    }
    premultiplied[p * 4 + 3] = alpha;
  }

  const auto columns = axis_taps(sw, width);
  const auto rows = axis_taps(sh, height);
  std::vector<float> across(static_cast<std::size_t>(width) * sh * 4, 0.0f);
  for (std::size_t y = 0; y < sh; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      float* target = &across[(y * width + x) * 4];
      for (const Tap& tap : columns[x]) {
        const float* from = &premultiplied[(y * sw + tap.index) * 4];
        for (std::size_t c = 0; c < 4; ++c) target[c] += from[c] * tap.weight;
      }
    }
  }
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (const Tap& tap : rows[y]) {
        const float* from = &across[(tap.index * width + x) * 4];
        for (std::size_t c = 0; c < 4; ++c) sum[c] += from[c] * tap.weight;
      }
      std::uint8_t* target = &out.rgba[(y * width + x) * 4];
      const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
      for (std::size_t c = 0; c < 3; ++c) {
        // Undoes the premultiplication; a fully transparent result gets black.
        const float colour = alpha > 0 ? sum[c] * 255.0f / alpha : 0.0f;
        target[c] = static_cast<std::uint8_t>(std::lround(std::clamp(colour, 0.0f, 255.0f)));
      }
      target[3] = static_cast<std::uint8_t>(std::lround(alpha));
    }
  }
  return out;
}

}  // namespace qv::platform
