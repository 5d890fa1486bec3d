#pragma once
// The table of web content the shell serves under its own origin, fixed when the program is
// built: asset path ("/index.html") to brotli-compressed bytes, plus content-security hashes.
// A value over constant data: it owns nothing, copying it copies a few spans, and it never
// changes. Each asset is decompressed on every request into a fresh buffer; nothing is cached.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell::assets {

struct AssetEntry {
  std::string_view path;                // absolute, '/'-separated, compared exactly
  std::span<const std::uint8_t> bytes;  // one brotli stream (RFC 7932)
};

struct PageCspHashes {
  std::string_view page_path;
  std::span<const std::string_view> hashes;
};

// What lookup_with_fallback found: the key that answered, its bytes and their media type.
struct ServedAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string_view mime_type;
};

class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr AssetTable(std::span<const AssetEntry> entries,
                       std::span<const std::string_view> global_csp_hashes,
                       std::span<const PageCspHashes> page_csp_hashes)
      : entries_(entries),
        global_csp_hashes_(global_csp_hashes),
        page_csp_hashes_(page_csp_hashes) {}

  // Called once when the event loop is ready; the embedded table needs no preparation.
  void setup() const {}

  // The decompressed asset stored under exactly `path`, in a buffer of the caller's own. Nothing
  // for any other key ("index.html", "/INDEX.HTML", "") and nothing, never a partial result,
  // when the stored stream is damaged, cut short or followed by stray bytes.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // Every entry in stored order, still compressed.
  std::span<const AssetEntry> iter() const { return entries_; }

  std::span<const AssetEntry> entries() const { return entries_; }
  std::span<const std::string_view> global_csp_hashes() const { return global_csp_hashes_; }
  std::span<const PageCspHashes> page_csp_hashes() const { return page_csp_hashes_; }

  // The global hashes, then those stored for `page_path`.
  std::vector<std::string_view> csp_hashes(std::string_view page_path) const;

  // Serving the shell's own origin. `path` is the request path, already percent-decoded and
  // without query or fragment; a missing leading '/' is added. The first of these keys whose
  // get() gives bytes answers:
  //   1. the path itself                               "/app.js"
  //   2. the path + ".html"                            "/about"  -> "/about.html"
  //   3. the path (one trailing '/' dropped) + "/index.html"
  //                                                     "/docs/"  -> "/docs/index.html"
  //                                                     "/"       -> "/index.html"
  //   4. "/index.html"
  // So every path of the origin shows the start page when nothing closer exists.
  std::optional<ServedAsset> serve(std::string_view path) const;
  std::optional<std::vector<std::uint8_t>> lookup_with_fallback(std::string_view path) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> global_csp_hashes_;
  std::span<const PageCspHashes> page_csp_hashes_;
};

// Decompresses one complete brotli stream; nothing when it is malformed, incomplete or followed
// by further bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream);

}  // namespace qv::shell::assets
