/*
 * Tests the asset table, which stores pages as Brotli-compressed bytes keyed by absolute path. get
 * decompresses one exact key into a fresh vector, and iter exposes the compressed entries. serve
 * and lookup_with_fallback map a request path onto a stored key, ending at "/index.html", and
 * csp_hashes joins global and per-page hash lists. The launcher's embedded table is compared with
 * the start page file on disk.
 */
#include "shell/assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/assets/embedded_assets.h"
#include "shell/assets/mime_type.h"
#include "start_page.h"

namespace qv::shell::assets {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> brotli(std::string_view text) {
  // The buffer starts at the encoder's worst-case bound plus 16 spare bytes; size goes in as that
  // capacity and comes back as the bytes written, which the resize below keeps.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(StartPage, FileHas38CrLfLinesAnd1296Bytes) {
  // Binary mode keeps the CRLF endings as they are; a text-mode read could turn them into LF on
  // some platforms and change the byte count.
  std::ifstream in(QV_START_PAGE_PATH, std::ios::binary);
  ASSERT_TRUE(in);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.size(), 1296u);
  EXPECT_EQ(file, test::expected_start_page());
  std::size_t lines = 0;
  // Every '\n' must follow a '\r'; the ASSERT_GT stops the test before file[i - 1] would read
  // before the start if the file opened with a newline.
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      ++lines;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(file[i - 1], '\r') << "line " << lines;
    }
  }
  EXPECT_EQ(lines, 38u);
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
}

TEST(EmbeddedAssets, GetGivesTheStartPageByteForByteInAFreshBufferEachTime) {
  const AssetTable table = launcher::make_embedded_assets();
  table.setup();
  // Equal bytes at different addresses show each get returns its own buffer.
  auto first = table.get("/index.html");
  auto second = table.get("/index.html");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->size(), 1296u);
  EXPECT_EQ(*first, bytes_of(test::expected_start_page()));
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());
}

TEST(EmbeddedAssets, OtherKeysGiveNothing) {
  const AssetTable table = launcher::make_embedded_assets();
  // Case, slashes, extension and emptiness all matter: get accepts only the exact stored key.
  constexpr std::string_view kKeys[] = {
      "index.html", "/INDEX.HTML", "", "/", "/index.html/", "/index.htm", "//index.html",
  };
  for (const auto key : kKeys) {
    SCOPED_TRACE(testing::Message() << '"' << key << '"');
    EXPECT_FALSE(table.get(key));
  }
  // Twelve bytes: "/index.html" is eleven, plus an embedded NUL; it must miss, so keys are
  // compared over the whole view rather than up to a NUL.
  EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)));
}

TEST(EmbeddedAssets, IterYieldsTheOneCompressedEntry) {
  const AssetTable table = launcher::make_embedded_assets();
  const auto entries = table.iter();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "/index.html");
  EXPECT_LT(entries[0].bytes.size(), 1296u / 2);
  EXPECT_EQ(decompress_brotli(entries[0].bytes), bytes_of(test::expected_start_page()));
  std::printf("start page: 1296 bytes, %zu stored\n", entries[0].bytes.size());
}

TEST(EmbeddedAssets, HaveNoCspHashes) {
  const AssetTable table = launcher::make_embedded_assets();
  EXPECT_TRUE(table.csp_hashes("/index.html").empty());
  EXPECT_TRUE(table.csp_hashes("/other.html").empty());
}

TEST(EmbeddedAssets, DamagedStreamsGiveNothing) {
  // Every prefix of the stored stream, from empty to one byte short, must make get fail rather
  // than return part of the page.
  const auto stored = launcher::make_embedded_assets().iter()[0].bytes;
  const std::vector<std::uint8_t> original(stored.begin(), stored.end());
  for (std::size_t cut = 0; cut < original.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<std::uint8_t> shortened(original.begin(),
                                              original.begin() + static_cast<long>(cut));
    const AssetEntry entry{"/index.html", shortened};
    EXPECT_FALSE(AssetTable({&entry, 1}, {}, {}).get("/index.html"));
  }
  // One trailing zero byte after a complete stream, and 64 bytes of 0xFF, are rejected too, so
  // bytes past the stream's end count as damage.
  std::vector<std::uint8_t> with_tail = original;
  with_tail.push_back(0);
  const std::vector<std::uint8_t>& trailing = with_tail;
  const std::vector<std::uint8_t> garbage(64, 0xFF);
  for (const auto* damaged : {&trailing, &garbage}) {
    const AssetEntry entry{"/index.html", *damaged};
    EXPECT_FALSE(AssetTable({&entry, 1}, {}, {}).get("/index.html"));
  }
}

TEST(AssetTable, GrowsTheBufferForHighlyCompressedAssets) {
  // One MiB of a single letter compresses to under 100 bytes, over 10000 to 1, yet
  // decompress_brotli must return all 1048576 bytes.
  const std::string big(1 << 20, 'q');
  const auto stream = brotli(big);
  ASSERT_LT(stream.size(), 100u);
  EXPECT_EQ(decompress_brotli(stream), bytes_of(big));
}

TEST(AssetTable, CspHashesChainGlobalThenPage) {
  constexpr std::array<std::string_view, 2> kGlobal = {"'sha256-g1'", "'sha256-g2'"};
  constexpr std::array<std::string_view, 1> kPage = {"'sha256-p1'"};
  const PageCspHashes pages[] = {{"/index.html", kPage}};
  const AssetTable table({}, kGlobal, pages);
  EXPECT_EQ(table.csp_hashes("/index.html"),
            (std::vector<std::string_view>{"'sha256-g1'", "'sha256-g2'", "'sha256-p1'"}));
  EXPECT_EQ(table.csp_hashes("/other.html"),
            (std::vector<std::string_view>{"'sha256-g1'", "'sha256-g2'"}));
}

TEST(AssetTable, ServeFallsBackToIndexHtml) {
  const auto index = brotli("index");
  const auto app = brotli("app.js");
  const auto about = brotli("about");
  const auto docs = brotli("docs");
  const std::vector<std::uint8_t> broken = {0xFF, 0xFF, 0xFF};
  const AssetEntry entries[] = {{"/index.html", index},
                                {"/app.js", app},
                                {"/about.html", about},
                                {"/docs/index.html", docs},
                                {"/broken.js", broken}};
  const AssetTable table(entries, {}, {});
  struct Case {
    // key is the entry served; mime follows that key, not the request, so "/about" is text/html
    // from "/about.html" and "/nothing/here.png" is text/html from the fallback.
    std::string_view path, key, content, mime;
  };
  // Paths land as given, with a leading slash added ("app.js"), with ".html" appended ("/about"),
  // or with "/index.html" appended ("/docs", "/docs/"); anything else, including a differently
  // cased name or a damaged entry, ends at "/index.html".
  constexpr Case kCases[] = {
      {"/index.html", "/index.html", "index", "text/html"},
      {"/", "/index.html", "index", "text/html"},
      {"", "/index.html", "index", "text/html"},
      {"index.html", "/index.html", "index", "text/html"},
      {"/app.js", "/app.js", "app.js", "text/javascript"},
      {"app.js", "/app.js", "app.js", "text/javascript"},
      {"/about", "/about.html", "about", "text/html"},
      {"/docs", "/docs/index.html", "docs", "text/html"},
      {"/docs/", "/docs/index.html", "docs", "text/html"},
      {"/nothing/here.png", "/index.html", "index", "text/html"},
      {"/APP.JS", "/index.html", "index", "text/html"},
      {"/broken.js", "/index.html", "index", "text/html"},  // a damaged asset is never served
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    auto served = table.serve(c.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->bytes, bytes_of(c.content));
    EXPECT_EQ(served->mime_type, c.mime);
    EXPECT_EQ(table.lookup_with_fallback(c.path), bytes_of(c.content));
  }
  const AssetEntry only_js[] = {{"/app.js", app}};
  // With no "/index.html" entry the fallback has nowhere to end, so an unknown path yields
  // nothing.
  EXPECT_FALSE(AssetTable(only_js, {}, {}).lookup_with_fallback("/missing"));
}

TEST(AssetTable, EmbeddedTableServesTheStartPageForEveryPath) {
  const AssetTable table = launcher::make_embedded_assets();
  for (const std::string_view path : {"/", "/index.html", "/settings", "/a/b/c.js", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(table.lookup_with_fallback(path), bytes_of(test::expected_start_page()));
  }
}

// Extensions match case-insensitively (".HTM", ".PNG") and only on the last path segment
// ("/dir.js/file"); ".tar.gz", a missing extension and a bare trailing dot all give
// application/octet-stream.
TEST(MimeType, ByExtension) {
  struct Case {
    std::string_view path, mime;
  };
  constexpr Case kCases[] = {
      {"/index.html", "text/html"},
      {"/INDEX.HTM", "text/html"},
      {"/a/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/logo.PNG", "image/png"},
      {"/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mime_type_for_path(c.path), c.mime);
  }
}

}  // namespace
}  // namespace qv::shell::assets
