/*
 * Reads an update manifest from JSON and picks the download address and signature for a platform.
 * parseManifest checks size, then nesting, then syntax, and only then reads fields, stopping at
 * the first problem. It stores either a platforms table or the top-level url and signature, not
 * both; selectPlatform later works with whichever is there, given keys such as those platformKeys
 * builds. A manifest that names no download at all still parses and fails only in selectPlatform.
 */
#include "kezo/update/manifest.h"

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

using json = nlohmann::ordered_json;

// Absent and null both mean "not given"; any other non-text value makes the manifest unreadable.
Result<std::optional<std::string>> optionalText(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("manifest field \"") + field + "\" is not a text");
  return std::optional<std::string>{it->get<std::string>()};
}

// A text that is too short gives false rather than a read past its end. "07" is built up as 0,
// then 0 * 10 + 7 = 7. value means something only when true is returned.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Reads the text without building anything, stopping at the first level too deep: the
// tokenizer is the one that builds the document afterwards, so both agree on what nests.
class DepthCheck final : public nlohmann::json_sax<json> {
 public:
  // Tells a refusal by enter from a syntax error, as both make sax_parse return false.
  bool tooDeep = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Returning false stops the parser at once. With a limit of 2, [[1]] passes, while the third
  // opening bracket of [[[1]]] sets tooDeep.
  bool enter() {
    if (++depth_ <= kMaxManifestDepth) return true;
    tooDeep = true;
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
};

// month must be 1 to 12, as it indexes the table. 2000 is a leap year because 400 divides it; 1900
// is not.
int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// Works from fixed positions: date and time fill the first 19 characters, then come an optional
// fraction and a required offset. The calendar is checked as well as the shape, so day 30 of month
// 2 is refused.
bool isRfc3339DateTime(std::string_view t) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test stands before the first direct index, t[4]; digitsAt guards its own reads.
  if (!digitsAt(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digitsAt(t, 5, 2, month) ||
      t[7] != '-' || !digitsAt(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') ||
      !digitsAt(t, 11, 2, hour) || t[13] != ':' || !digitsAt(t, 14, 2, minute) || t[16] != ':' ||
      !digitsAt(t, 17, 2, second)) {
    return false;
  }
  // The month test must come before the call to daysInMonth. second may be 60, for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const std::size_t first = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    // A dot needs at least one digit after it.
    if (at == first) return false;
  }
  if (at == t.size()) return false;
  if (t[at] == 'Z' || t[at] == 'z') return at + 1 == t.size();
  int offsetHour = 0, offsetMinute = 0;
  // A numeric offset is exactly six characters, such as +05:30, and must end the text; testing the
  // length first keeps t[at + 3] in range.
  return (t[at] == '+' || t[at] == '-') && at + 6 == t.size() &&
         digitsAt(t, at + 1, 2, offsetHour) && t[at + 3] == ':' &&
         digitsAt(t, at + 4, 2, offsetMinute) && offsetHour <= 23 && offsetMinute <= 59;
}

Result<Manifest> parseManifest(std::string_view jsonText) {
  if (jsonText.size() > kMaxManifestBytes) {
    return fail("the update manifest is larger than " + std::to_string(kMaxManifestBytes) +
                " bytes");
  }
  DepthCheck depth;
  const bool wellFormed =
      json::sax_parse(jsonText, &depth, nlohmann::detail::input_format_t::json, true, false);
  // Looked at before wellFormed, which is false in this case too and would give the wrong message.
  if (depth.tooDeep) {
    return fail("the update manifest nests arrays and objects more than " +
                std::to_string(kMaxManifestDepth) + " deep");
  }
  if (!wellFormed) return fail("the update manifest is not valid JSON");
  // With exceptions off, a failed parse yields a discarded value instead of throwing.
  json raw = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (raw.is_discarded()) return fail("the update manifest is not valid JSON");
  if (!raw.is_object()) return fail("the update manifest is not a JSON object");

  Manifest manifest;
  const auto version = raw.find("version");
  if (version == raw.end() || !version->is_string())
    return fail("the update manifest has no \"version\"");
  manifest.versionText = version->get<std::string>();
  const auto parsed = parseVersion(manifest.versionText);
  if (!parsed)
    return fail("the update manifest's version is not a semantic version: " + manifest.versionText);
  manifest.version = *parsed;

  auto notes = optionalText(raw, "notes");
  if (!notes) return notes.error();
  manifest.notes = std::move(*notes);

  auto pubDate = optionalText(raw, "pub_date");
  if (!pubDate) return pubDate.error();
  if (*pubDate && !isRfc3339DateTime(**pubDate)) {
    return fail("the update manifest's \"pub_date\" is not an RFC 3339 date and time: " +
                **pubDate);
  }
  manifest.pubDate = std::move(*pubDate);

  // When a platforms table is given, the top-level url and signature are not read; a null one
  // counts as absent. One malformed entry refuses the whole manifest, even if it is for another
  // platform.
  if (const auto platforms = raw.find("platforms");
      platforms != raw.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return fail("the update manifest's \"platforms\" is not an object");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      const auto url = value.is_object() ? value.find("url") : value.end();
      const auto signature = value.is_object() ? value.find("signature") : value.end();
      if (!value.is_object() || url == value.end() || !url->is_string() ||
          signature == value.end() || !signature->is_string()) {
        return fail("the update manifest's platform \"" + key +
                    "\" needs a \"url\" and a \"signature\"");
      }
      entries.emplace(key, PlatformEntry{url->get<std::string>(), signature->get<std::string>()});
    }
    manifest.platforms = std::move(entries);
  } else {
    auto url = optionalText(raw, "url");
    if (!url) return url.error();
    auto signature = optionalText(raw, "signature");
    if (!signature) return signature.error();
    manifest.url = std::move(*url);
    manifest.signature = std::move(*signature);
  }
  // Moved last, because the lookups above still read from raw.
  manifest.raw = std::move(raw);
  return manifest;
}

// The more specific key comes first: windows, x86_64 and msi give windows-x86_64-msi, then
// windows-x86_64.
std::vector<std::string> platformKeys(const std::string& target, const std::string& arch,
                                      const std::string& bundleType) {
  const std::string base = target + "-" + arch;
  return {base + "-" + bundleType, base};
}

Result<PlatformEntry> selectPlatform(const Manifest& manifest,
                                     const std::vector<std::string>& keys) {
  if (!manifest.platforms) {
    if (!manifest.url || !manifest.signature) {
      return fail("the update manifest has neither \"platforms\" nor a \"url\" and \"signature\"");
    }
    return PlatformEntry{*manifest.url, *manifest.signature};
  }
  // The first key found wins, so the order of keys is the order of preference.
  for (const std::string& key : keys) {
    if (const auto it = manifest.platforms->find(key); it != manifest.platforms->end())
      return it->second;
  }
  std::string wanted;
  for (const std::string& key : keys) wanted += (wanted.empty() ? "" : " or ") + key;
  return fail("the update manifest has no platform entry for " + wanted);
}

}  // namespace kezo::update
