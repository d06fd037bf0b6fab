/*
 * Checks the path from manifest text to the one download entry for a platform. parseManifest
 * applies the size, depth and field rules and returns either a manifest or an error text;
 * selectPlatform then tries a list of keys, made by platformKeys, against the parsed result.
 * Failure rows compare part of the error text, so a manifest refused for the wrong reason also
 * fails the test. Some manifests parse well and fail only at selection, which is why the two steps
 * are asserted separately.
 */
#include "kezo/update/manifest.h"

#include <gtest/gtest.h>

namespace kezo::update {
namespace {

// Shared by the selection tests. The order is the order of preference, so swapping the keys would
// change which entry is chosen.
const std::vector<std::string> kWindowsKeys = platformKeys("windows", "x86_64", "nsis");

TEST(PlatformKeys, KindKeyFirstThenPlainKey) {
  EXPECT_EQ(kWindowsKeys, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platformKeys("linux", "x86_64", "deb"),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
}

TEST(Manifest, ReadsAllFields) {
  const auto m =
      parseManifest(R"({"version":"1.0.1","notes":"Fixes.","pub_date":"2024-05-01T12:30:00Z",
    "platforms":{"windows-x86_64":{"url":"https://h/a.exe","signature":"c2ln"}}})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->versionText, "1.0.1");
  EXPECT_EQ(m->version.patch, 1u);
  EXPECT_EQ(m->notes, "Fixes.");
  EXPECT_EQ(m->pubDate, "2024-05-01T12:30:00Z");
  // The parsed JSON stays available next to the typed fields.
  EXPECT_EQ(m->raw["notes"], "Fixes.");
}

TEST(Manifest, OptionalFieldsMayBeAbsentOrNull) {
  // notes is null and pub_date is absent; both must read as empty. With no platforms object, the
  // url and signature at the top level take its place.
  const auto m = parseManifest(
      R"({"version":"2.0.0","notes":null,"url":"https://h/a.zip","signature":"c2ln"})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_FALSE(m->notes);
  EXPECT_FALSE(m->pubDate);
  EXPECT_FALSE(m->platforms);
}

// A manifest whose "extra" member holds `levels` nested arrays (the object itself is one more).
std::string nestedManifest(std::size_t levels, char open = '[', char close = ']') {
  return R"({"version":"1.0.1","url":"https://h/a.exe","signature":"c2ln","extra":)" +
         std::string(levels, open) + std::string(levels, close) + "}";
}

// The depth limit counts the outer object: 63 arrays inside it make 64 levels and pass, 64 arrays
// make 65 and fail. The text that is cut short must fail for its depth and not as invalid JSON, so
// the depth has to be noticed before the end of the input is reached.
TEST(Manifest, NestingAndSizeHaveLimits) {
  const struct {
    const char* what;
    std::string json;
    const char* why;  // nullptr: accepted
  } cases[] = {
      {"at the depth limit", nestedManifest(kMaxManifestDepth - 1), nullptr},
      {"one level deeper", nestedManifest(kMaxManifestDepth), "more than 64 deep"},
      {"100,000 arrays deep", nestedManifest(100000), "more than 64 deep"},
      {"deep and cut short", R"({"version":"1.0.1","x":)" + std::string(100000, '['),
       "more than 64 deep"},
      {"deep objects",
       [] {
         std::string text = R"({"version":"1.0.1","x":)";
         // Each round opens one more object, so depth is tested through objects as well as arrays.
         for (int i = 0; i < 100000; ++i) text += R"({"a":)";
         return text + "1" + std::string(100000, '}') + "}";
       }(),
       "more than 64 deep"},
      {"at the size limit",
       [] {
         std::string text = R"({"version":"1.0.1","url":"https://h/a.exe","signature":"c2ln",)"
                            R"("notes":"")";
         // Fills the empty notes text, just before its closing quote, until one byte is left for
         // the brace. The text starts at 72 bytes, so 1048576 - 72 - 1 = 1048503 letters go in,
         // and the brace brings it to exactly the limit.
         text.insert(text.size() - 1, kMaxManifestBytes - text.size() - 1, 'n');
         return text + "}";
       }(),
       nullptr},
      {"one byte over",
       R"({"version":"1.0.1","notes":")" + std::string(kMaxManifestBytes, 'n') + "\"}",
       "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    const auto m = parseManifest(c.json);
    // Accepted rows stop here, since there is no error text to compare.
    if (c.why == nullptr) {
      EXPECT_TRUE(m) << c.what << ": " << m.error().message;
      continue;
    }
    ASSERT_FALSE(m) << c.what;
    EXPECT_NE(m.error().message.find(c.why), std::string::npos)
        << c.what << ": " << m.error().message;
  }
}

TEST(Manifest, UnreadableManifestsFail) {
  const struct {
    const char* json;
    // A part of the expected error. A version given as the number 101 is reported like a missing
    // one, and a platform entry without a signature is reported by its key.
    const char* why;
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"version\":", "not valid JSON"},
      {"[1]", "not a JSON object"},
      {R"({"notes":"x"})", "no \"version\""},
      {R"({"version":101})", "no \"version\""},
      {R"({"version":"1.0"})", "not a semantic version"},
      {R"({"version":"1.0.1","notes":5})", "\"notes\" is not a text"},
      {R"({"version":"1.0.1","pub_date":"yesterday"})", "\"pub_date\""},
      {R"({"version":"1.0.1","pub_date":"2024-02-30T00:00:00Z"})", "\"pub_date\""},
      {R"({"version":"1.0.1","platforms":[]})", "\"platforms\" is not an object"},
      {R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://h/a.exe"}}})",
       "windows-x86_64"},
  };
  for (const auto& c : cases) {
    const auto m = parseManifest(c.json);
    ASSERT_FALSE(m) << c.json;
    EXPECT_NE(m.error().message.find(c.why), std::string::npos)
        << c.json << " -> " << m.error().message;
  }
}

TEST(Manifest, PubDateIsRfc3339) {
  // Lower-case t and z, fractions of a second, numeric offsets and a leap second of 60 are
  // accepted. 2000 has a 29 February because it divides by 400.
  for (const char* good :
       {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-05-01T12:30:00.123456+02:00",
        "2024-02-29T23:59:60-11:30", "2000-02-29T00:00:00Z"}) {
    EXPECT_TRUE(isRfc3339DateTime(good)) << good;
  }
  // Days are checked against the calendar: 2023 is no leap year, and neither is 1900, which
  // divides by 100 but not by 400. A dot needs digits after it, an offset needs its colon, and
  // nothing may follow the zone.
  for (const char* bad :
       {"2024-05-01", "2024-05-01T12:30:00", "2024-05-01 12:30:00Z", "2024-13-01T00:00:00Z",
        "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2024-05-01T24:00:00Z",
        "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00+0200", "2024-05-01T12:30:00Zjunk",
        "2024-5-01T12:30:00Z"}) {
    EXPECT_FALSE(isRfc3339DateTime(bad)) << bad;
  }
}

TEST(PlatformChoice, KindKeyIsPreferredOverPlainKey) {
  // The plain key stands first in the JSON, so picking the nsis entry shows that the key list
  // decides and not the order in the document.
  const auto m = parseManifest(R"({"version":"1.0.1","platforms":{
    "windows-x86_64":{"url":"https://h/plain.msi","signature":"cA=="},
    "windows-x86_64-nsis":{"url":"https://h/setup.exe","signature":"bg=="}}})");
  ASSERT_TRUE(m);
  const auto entry = selectPlatform(*m, kWindowsKeys);
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(entry->url, "https://h/setup.exe");
  EXPECT_EQ(entry->signature, "bg==");
}

TEST(PlatformChoice, PlainKeyWhenNoKindKey) {
  const auto m = parseManifest(R"({"version":"1.0.1","platforms":{
    "linux-x86_64":{"url":"https://h/linux","signature":"bA=="},
    "windows-x86_64":{"url":"https://h/plain.msi","signature":"cA=="}}})");
  ASSERT_TRUE(m);
  // The first key has no entry, so the second is tried; the Linux entry matches neither and is
  // ignored.
  const auto entry = selectPlatform(*m, kWindowsKeys);
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(entry->url, "https://h/plain.msi");
}

TEST(PlatformChoice, WithoutPlatformsOneInstallerServesEveryPlatform) {
  const auto m =
      parseManifest(R"({"version":"1.0.1","url":"https://h/any.zip","signature":"YQ=="})");
  ASSERT_TRUE(m);
  // The keys play no part here, so even a platform with the kind "unknown" gets the top-level url.
  for (const auto& keys : {kWindowsKeys, platformKeys("linux", "aarch64", "unknown")}) {
    const auto entry = selectPlatform(*m, keys);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->url, "https://h/any.zip");
  }
}

TEST(PlatformChoice, MissingEntryFails) {
  const char* manifests[] = {
      R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://h/l","signature":"bA=="}}})",
      R"({"version":"1.0.1","platforms":{}})",
      R"({"version":"1.0.1","url":"https://h/any.zip"})",
      R"({"version":"1.0.1","signature":"YQ=="})",
      R"({"version":"1.0.1"})",
  };
  for (const char* json : manifests) {
    const auto m = parseManifest(json);
    // Parsing must succeed: a url without a signature, or the reverse, is tolerated at the top
    // level and refused only when an entry is selected. Inside platforms the same gap already
    // fails the parse.
    ASSERT_TRUE(m) << json;
    EXPECT_FALSE(selectPlatform(*m, kWindowsKeys)) << json;
  }
}

}  // namespace
}  // namespace kezo::update
