/*
 * Serves the shell's embedded assets from a table of Brotli-compressed entries. serve turns a
 * request path into candidate names and tries them in turn. get scans the entries in order and
 * decompresses the first one whose path matches. decompress_brotli drives the streaming decoder
 * with a growing output buffer. csp_hashes joins the table's global hashes with those recorded for
 * one page.
 */
#include "shell/assets/asset_table.h"

#include <brotli/decode.h>

#include <cstddef>
#include <memory>

#include "shell/assets/mime_type.h"

namespace qv::shell::assets {
namespace {

// The unique_ptr frees the decoder state on every return path, failures included.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // First sized to the stored length (the page compresses to about half), then doubled.
  std::vector<std::uint8_t> out(stream.size() < 64 ? 64 : stream.size());
  std::size_t produced = 0;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  while (true) {
    // Worked out again on each pass, because resizing may move the buffer; each pass carries on
    // where the output stopped. For example, 100 compressed bytes start with a 100-byte buffer,
    // which then grows to 200, 400 and so on.
    std::uint8_t* next_out = out.data() + produced;
    std::size_t available_out = out.size() - produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // stray bytes after the stream
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.path == path) return decompress_brotli(entry.bytes);
  }
  return std::nullopt;
}

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view page_path) const {
  std::vector<std::string_view> hashes(global_csp_hashes_.begin(), global_csp_hashes_.end());
  for (const PageCspHashes& page : page_csp_hashes_) {
    // Every record for the page adds its hashes after the global ones; repeats are kept.
    if (page.page_path == page_path)
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view path) const {
  std::string key;
  // For example, "about" gives key "/about"; "docs/" gives dir "/docs"; an empty path or "/" gives
  // key "/" and an empty dir.
  if (path.empty() || path.front() != '/') key = "/";
  key += path;
  std::string dir = key;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir == "/") dir.clear();

  // Tried in order, so an unknown path falls back to "/index.html". An entry that fails to
  // decompress also moves on to the next candidate.
  const std::string candidates[] = {key, key + ".html", dir + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto bytes = get(candidate)) {
      return ServedAsset{candidate, std::move(*bytes), mime_type_for_path(candidate)};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup_with_fallback(
    std::string_view path) const {
  // Only the bytes are kept; the matched path and MIME type are dropped.
  auto served = serve(path);
  if (!served) return std::nullopt;
  return std::move(served->bytes);
}

}  // namespace qv::shell::assets
