/*
 * Checks a generated page table against the fixture folder behind it, then the path, MIME and
 * security policy helpers. Lookup and decoding are separate steps: findPage takes an exact key and
 * returns an entry or null, and decompressPage turns that entry into the body or an empty result.
 * findPage does not tidy its input, so "/" and "index.html" find nothing there; pageKeyFor is what
 * turns them into keys.
 */
#include "kezo/shell/page_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kezo/shell/csp.h"

namespace kezo::shell {
const PageTable& fixturePages();  // generated from tests/fixtures/pages
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageTable, ServesEveryFileByteForByteUnderItsPath) {
  const fs::path root = KEZO_SHELL_FIXTURE_DIR;
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // generic_string uses forward slashes on every platform, so a file a.js in the folder assets
    // gives the key "/assets/a.js" on Windows too.
    const std::string key = "/" + fs::relative(e.path(), root).generic_string();
    const PageEntry* entry = findPage(fixturePages(), key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->mime, mimeTypeFor(key));
    const auto body = decompressPage(*entry);
    ASSERT_TRUE(body) << key;
    EXPECT_EQ(*body, readFile(e.path())) << key;
  }
  // The loop walks only the files on disk, so an entry with no file behind it shows up only in
  // this count.
  EXPECT_EQ(fixturePages().entries.size(), files);
}

TEST(PageTable, UnknownPathsFindNothing) {
  for (std::string_view path : {"/missing.html", "index.html", "/INDEX.HTML", "/index.html/",
                                "/assets/", "/assets/app-Ab12Cd34.js?x", "", "/"}) {
    EXPECT_EQ(findPage(fixturePages(), path), nullptr) << path;
  }
  EXPECT_EQ(findPage(PageTable{}, "/index.html"), nullptr);
}

TEST(PageTable, DamagedStreamIsNotServed) {
  const PageEntry* entry = findPage(fixturePages(), "/index.html");
  ASSERT_NE(entry, nullptr);
  // Both damaged entries are copies, which leaves the table shared with the other tests unchanged.
  PageEntry truncated = *entry;
  truncated.compressedSize /= 2;
  EXPECT_FALSE(decompressPage(truncated));
  PageEntry wrongSize = *entry;
  // Here the stream is whole and only the declared size is one byte too large, so decoding has to
  // check the length as well as the data.
  wrongSize.size += 1;
  EXPECT_FALSE(decompressPage(wrongSize));
}

TEST(PageTable, RequestPathsMapToKeys) {
  EXPECT_EQ(pageKeyFor("/"), "/index.html");
  EXPECT_EQ(pageKeyFor(""), "/index.html");
  EXPECT_EQ(pageKeyFor("/overlay.html"), "/overlay.html");
  EXPECT_EQ(pageKeyFor("assets/a.js"), "/assets/a.js");
}

TEST(PageTable, MimeTypesByExtension) {
  struct Case {
    std::string_view path, mime;
  };
  // The extension is matched without regard to case and only in the last path segment:
  // "/dir.js/file" has none, so it gets the fallback type.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-Bk6hY86c.js", "text/javascript; charset=utf-8"},
      {"/assets/theme-1a2b.css", "text/css; charset=utf-8"},
      {"/icon.svg", "image/svg+xml"},
      {"/assets/core.wasm", "application/wasm"},
      {"/ICON.SVG", "image/svg+xml"},
      {"/assets/x.unknown", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mimeTypeFor(c.path), c.mime) << c.path;
}

TEST(ContentSecurityPolicy, IsTheFixedPolicyWithTheShellsScriptHashes) {
  const std::string hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  // The hashes arrive already quoted and are appended to script-src in the order given, each after
  // a space.
  EXPECT_EQ(contentSecurityPolicy(hashes),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src ipc: http://ipc.localhost; "
            "script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='");
}

}  // namespace
}  // namespace kezo::shell
