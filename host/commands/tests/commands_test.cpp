// The commands' rules on real files; these run natively and, cross-compiled,
// under wine against the Win32 layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <thread>

#include "kezo/host/command_handler.h"
#include "kezo/host/log_files.h"
#include "save_text.h"
#include "test_files.h"

namespace kezo::host {
namespace {

using namespace kezo::host::testing;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The form withOsErrorCode gives a text: a message, a space, then the code in brackets. Tests in
// this file compare only the form because the wording and the number differ between the POSIX and
// Win32 layers.
const char* const kOsErrorForm = ".+ \\(os error [0-9]+\\)";

// decodeLogText --------------------------------------------------------------

struct DecodeCase {
  const char* what;
  // std::string rather than const char*, so that a case can hold a NUL byte in its input and in
  // its expected text.
  std::string bytes;
  std::string text;
};

// The choice falls once for the whole chunk: one invalid sequence makes every byte its own
// character, even those that would form valid UTF-8 elsewhere in it.
TEST(DecodeLogText, ChoosesUtf8OnlyWhenTheWholeChunkIsValid) {
  // In the one-byte-per-character reading, 00 to 7F stay single bytes and 80 to FF become two. For
  // "E9 20 C3 A9", E9 gives C3 A9, the space stays, C3 gives C3 83 and A9 gives C2 A9. The case
  // that starts with a NUL passes its length, since the literal would otherwise end there.
  const DecodeCase cases[] = {
      {"ascii", "12:00 hit\r\n", "12:00 hit\r\n"},
      {"C3 A9 alone is one character", "caf\xC3\xA9\n", "caf\xC3\xA9\n"},
      {"lone E9 becomes U+00E9", "caf\xE9\n", "caf\xC3\xA9\n"},
      {"E9 and C3 A9 together: every byte one character", "\xE9 \xC3\xA9",
       "\xC3\xA9 \xC3\x83\xC2\xA9"},
      {"byte-order mark stays U+FEFF", "\xEF\xBB\xBFx\n", "\xEF\xBB\xBFx\n"},
      {"four-byte sequence", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"overlong form is invalid", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate is invalid", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"past U+10FFFF is invalid", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"sequence cut at the end is invalid", "ab\xE2\x82", "ab\xC3\xA2\xC2\x82"},
      {"control and high bytes", std::string("\x00\x7F\x80\xFF", 4),
       std::string("\x00\x7F\xC2\x80\xC3\xBF", 6)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeLogText(c.bytes), c.text) << c.what;
  }
}

TEST(DecodeLogText, InvalidByteFarIntoAsciiStillSwitchesTheWholeChunk) {
  // The ASCII fast path must not skip over a high byte.
  std::string bytes(1000, 'a');
  // For a scan in words of eight bytes, this is byte 5 of the last word (992 to 999), so the byte
  // sits neither at a word's start nor in a separate tail.
  bytes[997] = '\xE9';
  const std::string text = decodeLogText(bytes);
  // The 999 letters stay one byte each and E9 becomes two: 999 + 2 = 1001.
  EXPECT_EQ(text.size(), 1001u);
  EXPECT_EQ(text.substr(997, 2), "\xC3\xA9");
}

// readFrom -------------------------------------------------------------------

struct ReadCase {
  const char* what;
  std::string contents;
  uint64_t offset;
  std::string text;
  // The value a caller passes as offset to the next call. It counts bytes of the file, so it can
  // advance by less than the length of text when bytes double in decoding.
  uint64_t nextOffset;
};

TEST(ReadFrom, OutcomesOfOneCall) {
  // A chunk is cut just behind its last line feed. In "a\nbc" that is index 1, so the text is
  // "a\n" and the next offset 2. Asking again from 2 yields nothing and stays at 2, so a caller
  // can poll with the same offset until the line is finished.
  const ReadCase cases[] = {
      {"offset at the end", "a\nb\n", 4, "", 4},
      {"offset past the end restarts at 0", "a\nb\n", 10, "a\nb\n", 4},
      {"empty file from 0", "", 0, "", 0},
      {"empty file past the end", "", 7, "", 0},
      {"from the middle", "ab\ncd\n", 3, "cd\n", 6},
      {"last line without line feed waits", "a\nbc", 0, "a\n", 2},
      {"finished file ends at the unterminated line", "a\nbc", 2, "", 2},
      {"only an unterminated line", "abc", 0, "", 0},
      {"CR LF pairs kept", "a\r\nb\r\n", 0, "a\r\nb\r\n", 6},
      {"CR without its LF is not cut from it", "a\r\nb\r", 0, "a\r\n", 3},
      {"byte-order mark", "\xEF\xBB\xBFx\n", 0, "\xEF\xBB\xBFx\n", 5},
      {"Windows-1252 bytes", "caf\xE9\n", 0, "caf\xC3\xA9\n", 5},
      {"offset counts bytes, not characters", "\xC3\xA9\n\xE9\n", 3, "\xC3\xA9\n", 5},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The cases share one name, so writeBytes has to leave nothing of the previous case behind;
    // the size check below would show a leftover.
    const std::string path = dir / "combat_case.txt";
    writeBytes(path, c.contents);
    const ReadChunk chunk = expectValue(readFrom(path, c.offset));
    EXPECT_EQ(chunk.text, c.text) << c.what;
    EXPECT_EQ(chunk.offset, c.nextOffset) << c.what;
    // size is the length of the whole file, also when no text is delivered or the read restarts at
    // 0.
    EXPECT_EQ(chunk.size, c.contents.size()) << c.what;
  }
}

TEST(ReadFrom, FullChunkWithoutLineFeedIsDeliveredWhole) {
  TempDir dir;
  const std::string path = dir / "combat_long.txt";
  // More than one full chunk but less than two, as the calls below need: the first fills its
  // chunk, the second does not.
  writeBytes(path, std::string(5 * 1024 * 1024, 'x'));

  const ReadChunk first = expectValue(readFrom(path, 0));
  // Holding back an unterminated line must not apply to a full chunk. The next call would read the
  // same bytes from the same offset, and the reader would never get past a line this long.
  EXPECT_EQ(first.text.size(), MAX_READ_BYTES);
  EXPECT_EQ(first.offset, MAX_READ_BYTES);
  EXPECT_EQ(first.size, 5u * 1024 * 1024);

  const ReadChunk second = expectValue(readFrom(path, first.offset));
  // What is left is shorter than a chunk, so it counts as an unfinished line again and waits.
  EXPECT_EQ(second.text, "");
  EXPECT_EQ(second.offset, MAX_READ_BYTES);
}

TEST(ReadFrom, FullChunkIsCutAtItsLastLineFeed) {
  TempDir dir;
  const std::string path = dir / "combat_long.txt";
  std::string bytes(MAX_READ_BYTES + 100, 'x');
  bytes[1000] = '\n';
  bytes[MAX_READ_BYTES + 50] = '\n';  // outside the first chunk
  writeBytes(path, bytes);

  const ReadChunk first = expectValue(readFrom(path, 0));
  // The line feed at index 1000 belongs to the delivered text, so the next read starts at 1001.
  // The bytes behind it are read again then, although the chunk was full.
  EXPECT_EQ(first.offset, 1001u);
  EXPECT_EQ(first.text, bytes.substr(0, 1001));
}

TEST(ReadFrom, FullChunkSplittingACharacterDecodesOneCharacterPerByte) {
  TempDir dir;
  const std::string path = dir / "combat_accents.txt";
  // The single leading byte puts each two-byte character at an odd offset, so a chunk of even
  // length ends between C3 and A9.
  std::string bytes = "x";
  while (bytes.size() < MAX_READ_BYTES + 10) bytes += "\xC3\xA9";
  writeBytes(path, bytes);

  const ReadChunk first = expectValue(readFrom(path, 0));
  // The offset still advances by the bytes read, not by the doubled length of the decoded text.
  EXPECT_EQ(first.offset, MAX_READ_BYTES);
  // The chunk ends inside a character, so it is not UTF-8: every byte but
  // the first is 0x80 or above and doubles.
  EXPECT_EQ(first.text.size(), 1 + 2 * (MAX_READ_BYTES - 1));
  // x stays as it is, C3 becomes C3 83 and A9 becomes C2 A9.
  EXPECT_EQ(first.text.substr(0, 5), "x\xC3\x83\xC2\xA9");
}

TEST(ReadFrom, ReadsALargeFileToTheEndInWholeLines) {
  TempDir dir;
  const std::string path = dir / "combat_big.txt";
  std::string bytes;
  // The growing number changes the line length now and then, and nothing aligns the lines with the
  // chunk size, so a chunk may end at any place in a line.
  for (int i = 0; bytes.size() < 3 * MAX_READ_BYTES; ++i) {
    bytes += "[12:00:00.000] [@Player] line " + std::to_string(i) + "\r\n";
  }
  writeBytes(path, bytes);

  std::string all;
  uint64_t offset = 0;
  int calls = 0;
  for (;;) {
    const ReadChunk chunk = expectValue(readFrom(path, offset));
    ++calls;
    // Empty text marks the end here because the last line is terminated; with an unfinished line
    // it would mean only that there is nothing whole to deliver yet.
    if (chunk.text.empty()) break;
    EXPECT_EQ(chunk.text.back(), '\n');
    // The contents are ASCII, so decoded text and bytes read have the same length. With bytes that
    // double, text may be longer than MAX_READ_BYTES.
    EXPECT_LE(chunk.text.size(), MAX_READ_BYTES);
    all += chunk.text;
    offset = chunk.offset;
    // Ends the loop when the offset stops advancing; a file of little more than three chunks needs
    // far fewer calls.
    ASSERT_LT(calls, 10);
  }
  EXPECT_EQ(all, bytes);
  EXPECT_EQ(offset, bytes.size());
}

// readInParts hands out the same text as readInto, only some of it sooner: lines go early while
// the chunk so far is ASCII, whatever comes later in the chunk.
TEST(ReadInParts, EarlyLinesAndTheRestAreReadIntosText) {
  std::string ascii;
  // Large enough that, in the cases with a later byte above 7F, whole lines have already been
  // handed out before that byte is met.
  for (int i = 0; ascii.size() < 700 * 1024; ++i) {
    ascii += "[12:00:00.000] [@Player] line " + std::to_string(i) + "\r\n";
  }
  const std::string later = ascii.substr(0, 1000);
  struct Case {
    const char* what;
    std::string contents;
    uint64_t offset;
    // Whether the callback must receive anything. Without this check, a readInParts that returned
    // everything at the end would pass.
    bool handsEarly;
  };
  // ASCII lines read the same under both decodings, so they can go out before the rest of the
  // chunk decides between them. With E9 in the first line nothing may go early, and a full chunk
  // without a line feed has no whole line to hand out.
  const Case cases[] = {
      {"ASCII, last line unterminated", ascii + "[12:00:01.000] cut", 0, true},
      {"UTF-8 character after the first block", ascii + "caf\xC3\xA9\n" + later, 0, true},
      {"Windows-1252 byte after the first block", ascii + "caf\xE9\n" + later, 0, true},
      {"Windows-1252 byte in the first line", "caf\xE9\n" + ascii, 0, false},
      {"a line longer than a block", later + std::string(300 * 1024, 'y') + "\n" + ascii, 0, true},
      {"from the middle of the file", ascii, 4096, true},
      {"offset past the end restarts at 0: nothing early", ascii, ascii.size() + 10, false},
      {"full chunk without a line feed", std::string(MAX_READ_BYTES + 10, 'x'), 0, false},
      {"more than a chunk", ascii + ascii + ascii + ascii + ascii + ascii + ascii, 0, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir / "combat_parts.txt";
    writeBytes(path, c.contents);
    ReadBuffer whole;
    // readInto sets the standard: same file and offset, but its own buffer, so the two results
    // cannot share storage.
    const ReadView expected = expectValue(readInto(path, c.offset, whole));
    std::string early;
    ReadBuffer parts;
    const ReadView got =
        expectValue(readInParts(path, c.offset, parts, [&](std::string_view lines) {
          EXPECT_EQ(lines.back(), '\n') << c.what;
          early += lines;
        }));
    // got.text holds only what the callback did not receive. The early lines must therefore come
    // first, in order, with nothing repeated or lost at the join.
    EXPECT_EQ(early + std::string(got.text), expected.text) << c.what;
    EXPECT_EQ(got.offset, expected.offset) << c.what;
    EXPECT_EQ(got.size, expected.size) << c.what;
    EXPECT_EQ(!early.empty(), c.handsEarly) << c.what;
  }
}

TEST(ReadFrom, FailuresAreOperatingSystemTexts) {
  TempDir dir;
  EXPECT_THAT(expectFailure(readFrom(dir / "missing.txt", 0)), FullyMatches(kOsErrorForm));
  EXPECT_THAT(expectFailure(readFrom(dir / "no/such/folder.txt", 0)), FullyMatches(kOsErrorForm));
  // Whether a folder can be opened for reading depends on the platform; in either case the outcome
  // must be a failure with a system code, not empty text.
  EXPECT_THAT(expectFailure(readFrom(dir.str(), 0)), FullyMatches(kOsErrorForm));
}

TEST(ReadFrom, GrowingFileDeliversEveryLineOnceAndWhole) {
  TempDir dir;
  const std::string path = dir / "combat_live.txt";
  writeBytes(path, "");
  constexpr int kLines = 3000;
  auto lineText = [](int i) {
    return "[12:34:56.789] [@Owner] [Target] [Ability] line " + std::to_string(i) + " " +
           std::string(static_cast<std::size_t>(i % 97), '=') + " end";
  };

  std::thread writer([&] {
    // Opened for appending, so the file only grows. The check below that the offset never goes
    // back relies on it, since a shorter file would make readFrom restart at 0.
    std::FILE* out = std::fopen(utf8Of(pathOf(path)).c_str(), "ab");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < kLines; ++i) {
      // Each line reaches the file in two pieces, so that readers can
      // see a line without its line feed.
      const std::string line = lineText(i) + "\r\n";
      const std::size_t half = line.size() / 2;
      std::fwrite(line.data(), 1, half, out);
      // Passes the first half on to the operating system. Without it, stdio would keep both halves
      // in its buffer and the reader would rarely meet a half-written line.
      std::fflush(out);
      // Between the two halves, so that the reader gets a chance to run while the line is
      // incomplete.
      if (i % 50 == 0) std::this_thread::yield();
      std::fwrite(line.data() + half, 1, line.size() - half, out);
      std::fflush(out);
    }
    std::fclose(out);
  });

  std::vector<std::string> lines;
  uint64_t offset = 0;
  std::string problem;
  // If lines get lost, the count below would never be reached; the limit turns that into a failed
  // size check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lines.size() < kLines && std::chrono::steady_clock::now() < deadline) {
    const auto outcome = readFrom(path, offset);
    ASSERT_TRUE(outcome) << outcome.error().message;
    const auto& chunk = *outcome;
    ASSERT_GE(chunk.offset, offset) << "the file never shrinks here";
    ASSERT_LE(chunk.offset, chunk.size);
    ASSERT_TRUE(chunk.text.empty() || chunk.text.back() == '\n') << "partial line delivered";
    std::size_t start = 0;
    while (start < chunk.text.size()) {
      const auto end = chunk.text.find('\n', start);
      ASSERT_NE(end, std::string::npos);
      // Keeps end - 1 inside this line. For a bare line feed, end equals start, and the index
      // would fall on the previous line or before the text.
      ASSERT_GE(end, start + 1);
      ASSERT_EQ(chunk.text[end - 1], '\r');
      // Drops CR and LF: for "ab\r\n" at start 0, end is 3 and the length 3 - 1 - 0 = 2.
      lines.push_back(chunk.text.substr(start, end - 1 - start));
      start = end + 1;
    }
    offset = chunk.offset;
  }
  writer.join();

  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  // Comparing by position shows a line that is repeated, out of order or joined from two reads,
  // which the count alone would not.
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(lines[static_cast<std::size_t>(i)], lineText(i)) << "line " << i;
  }
  // The writer has been joined, so the length is final: nothing may be left unread, and the offset
  // must equal it.
  const ReadChunk last = expectValue(readFrom(path, offset));
  EXPECT_EQ(last.text, "");
  EXPECT_EQ(last.offset, last.size);
}

// listLogs -------------------------------------------------------------------

std::vector<std::string> namesOf(const std::vector<LogFileInfo>& logs) {
  std::vector<std::string> names;
  for (const auto& log : logs) names.push_back(log.name);
  return names;
}

void setModified(const std::string& path, int64_t secondsSince1970) {
  // last_write_time takes a file_clock time, whose epoch is not the same on each platform, so the
  // seconds since 1970 are converted from the system clock.
  const auto time = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(secondsSince1970)));
  fs::last_write_time(pathOf(path), time);
}

TEST(IsCombatLogName, NameRules) {
  // The name must start with "combat_" and end with ".txt", in any ASCII case. What lies between
  // may be empty or hold dots, but the whole name has to be valid UTF-8.
  const std::pair<const char*, bool> cases[] = {
      {"combat_2024-01-02_12_00_00_000000.txt", true},
      {"Combat_X.TXT", true},
      {"COMBAT_x.tXt", true},
      {"combat_.txt", true},
      {"combat_a.b.txt", true},
      {"combat.txt", false},
      {"combat_x.txt.bak", false},
      {"combat_x.log", false},
      {"combat_x", false},
      {"combat_x.", false},
      {"xcombat_x.txt", false},
      {".txt", false},
      {"combat_\xE9.txt", false},  // not valid UTF-8
      {"combat_\xC3\xA9.txt", true},
  };
  for (const auto& [name, listed] : cases) {
    EXPECT_EQ(isCombatLogName(name), listed) << name;
  }
}

TEST(ListLogs, ListsOnlyCombatLogsWithTheirSizeAndPath) {
  TempDir dir;
  for (const char* name : {"Combat_X.TXT", "combat_.txt", "combat.txt", "combat_x.txt.bak",
                           "combat_x.log", "xcombat_x.txt"}) {
    writeBytes(dir / name, "12345");
  }
  fs::create_directory(dir.root() / "combat_folder.txt");  // only regular files are logs
  fs::create_directory(dir.root() / "combat_sub");
  writeBytes(dir / "combat_sub/combat_inner.txt", "x");  // sub-folders are not entered

  const auto logs = expectValue(listLogs(dir.str()));
  auto names = namesOf(logs);
  // The files are written moments apart, so their order in the list depends on their times;
  // sorting leaves that out of this test.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("Combat_X.TXT", "combat_.txt"));
  for (const auto& log : logs) {
    EXPECT_EQ(log.path, dir / log.name);
    EXPECT_EQ(log.size, 5u);
  }
}

TEST(ListLogs, NewestFirstThenGreaterNameFirst) {
  TempDir dir;
  // Four files share one time, so their names decide, compared as unsigned bytes in descending
  // order: C3 (195) is greater than 'b' (98). With signed chars it would be negative and sort
  // last.
  const std::pair<const char*, int64_t> files[] = {
      {"combat_a.txt", 1'700'000'000},        {"combat_b.txt", 1'700'000'000},
      {"combat_a.txt.txt", 1'700'000'000},     // longer name with the other as its beginning
      {"combat_\xC3\xA9.txt", 1'700'000'000},  // UTF-8 bytes sort after ASCII
      {"combat_old.txt", 1'600'000'000},      {"combat_new.txt", 1'800'000'000},
  };
  for (const auto& [name, time] : files) {
    writeBytes(dir / name, "x\n");
    setModified(dir / name, time);
  }
  const auto logs = expectValue(listLogs(dir.str()));
  EXPECT_THAT(namesOf(logs), ElementsAre("combat_new.txt", "combat_\xC3\xA9.txt", "combat_b.txt",
                                         "combat_a.txt.txt", "combat_a.txt", "combat_old.txt"));
  ASSERT_FALSE(logs.empty());
  // modified is in milliseconds, so the 1'800'000'000 seconds set above come back times 1000.
  EXPECT_EQ(logs.front().modified, 1'800'000'000'000);
}

TEST(ListLogs, MissingFolderIsAnEmptyList) {
  TempDir dir;
  // An empty path counts as a missing folder too: the answer is success with no entries, not a
  // failure.
  for (const std::string& missing : {dir / "missing", dir / "missing/below", std::string()}) {
    const auto outcome = listLogs(missing);
    ASSERT_TRUE(outcome) << "'" << missing << "': " << outcome.error().message;
    EXPECT_TRUE(outcome->empty()) << missing;
  }
}

TEST(ListLogs, EmptyFolderAndNonAsciiFolder) {
  TempDir dir;
  EXPECT_TRUE(expectValue(listLogs(dir.str())).empty());

  // The check mark has no place in Windows-1252, so a Win32 layer that took paths through such a
  // code page instead of UTF-16 would lose the folder.
  const std::string folder = dir / "K\xC3\xA4mpfe \xE2\x9C\x93";
  fs::create_directory(pathOf(folder));
  writeBytes(folder + "/combat_\xC3\xBC.txt", "\xC3\xBC\n");
  const auto logs = expectValue(listLogs(folder));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].name, "combat_\xC3\xBC.txt");
  // A listed path must work unchanged as the argument of readFrom, non-ASCII folder and name
  // included.
  EXPECT_EQ(expectValue(readFrom(logs[0].path, 0)).text, "\xC3\xBC\n");
}

// saveText -------------------------------------------------------------------

TEST(SaveText, ReplacesALongerFileExactly) {
  TempDir dir;
  const std::string path = dir / "fight.csv";
  // Far longer than the new contents, so writing over the start without cutting the file would
  // leave a tail of z.
  writeBytes(path, std::string(10000, 'z'));
  const std::string contents = "a;b\r\n\xC3\xA9;2\n";
  expectValue(saveText(path, contents));
  // CR LF and a lone LF are both in the contents; a file opened in text mode on Windows would turn
  // the lone LF into CR LF.
  EXPECT_EQ(readBytes(path), contents);

  expectValue(saveText(path, ""));
  EXPECT_EQ(readBytes(path), "");
  // Empty contents give an empty file, not a deleted one.
  EXPECT_TRUE(fs::exists(pathOf(path)));
}

TEST(SaveText, CreatesNoFolder) {
  TempDir dir;
  EXPECT_THAT(expectFailure(saveText(dir / "missing/fight.csv", "x")), FullyMatches(kOsErrorForm));
  EXPECT_FALSE(fs::exists(dir.root() / "missing"));
}

TEST(SaveText, FailsOnAFolder) {
  TempDir dir;
  EXPECT_THAT(expectFailure(saveText(dir.str(), "x")), FullyMatches(kOsErrorForm));
}

TEST(SaveText, ReplacesTheFileWholeAndLeavesNothingElse) {
  TempDir dir;
  const std::string path = dir / "fight.csv";
  writeBytes(path, "old");
  expectValue(saveText(path, "new text\n"));
  expectValue(saveText(dir / "other.csv", "created"));
  EXPECT_EQ(readBytes(path), "new text\n");
  std::vector<std::string> names;
  // Looks at the whole folder, so that a new file written beside the target and not renamed or
  // removed would show up.
  for (const auto& entry : fs::directory_iterator(dir.root())) {
    names.push_back(utf8Of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("fight.csv", "other.csv"));
}

struct FailingWrite {
  const char* what;
  std::size_t acceptedBeforeFailing;  // bytes the disk takes before it is full
  bool reportsError;                  // else it accepts nothing more, without an error
  // What saveTextThrough must return: the write step's own text when it reports one, else the text
  // saveTextThrough supplies for a write that accepts nothing.
  const char* error;
};

TEST(SaveText, AFailedWriteKeepsTheOldFileWholeAndRemovesTheNewOne) {
  const std::string old = "Name,Damage\r\n" + std::string(30000, 'o');
  // Larger than each limit below, so every case runs out of room before the contents are complete.
  const std::string contents = std::string(64 * 1024, 'n');
  const FailingWrite cases[] = {
      {"full at once", 0, true, "No space left on device (os error 28)"},
      {"full part way", 24 * 1024, true, "No space left on device (os error 28)"},
      {"accepts nothing more", 4096, false, "failed to write whole buffer"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "fight.csv";
    writeBytes(path, old);
    std::size_t accepted = 0;
    const auto outcome =
        saveTextThrough(path, contents, [&](os::File& file, const char* bytes, std::size_t count) {
          // Cannot wrap below zero: a write gets at most room bytes, so accepted never passes the
          // limit. At 24 * 1024 accepted bytes room is 0 and the next call fails.
          const std::size_t room = c.acceptedBeforeFailing - accepted;
          if (room == 0) {
            // Zero accepted bytes without an error means no progress; repeating the write would
            // loop forever, so saveTextThrough has to end it as a failure.
            return c.reportsError ? Result<std::size_t>(fail(c.error)) : Result<std::size_t>(0u);
          }
          // Goes to the real file, so a partly written new file exists on disk when the failure
          // comes and has to be removed. Fewer bytes than asked for may be accepted, and the
          // caller must then continue with the rest.
          auto written = file.write(bytes, std::min(count, room));
          if (written) accepted += *written;
          return written;
        });
    EXPECT_EQ(expectFailure(outcome), c.error) << c.what;
    EXPECT_EQ(readBytes(path), old) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.root())) {
      names.push_back(utf8Of(entry.path().filename()));
    }
    EXPECT_THAT(names, ElementsAre("fight.csv")) << c.what << ": the new file is left behind";
  }
}

// Paths with NUL ---------------------------------------------------------------

TEST(HostCommandHandler, APathWithNulIsRefusedByEveryCommand) {
  TempDir dir;
  writeBytes(dir / "combat_1.txt", "secret\n");
  const std::string log = dir / "combat_1.txt";
  // The length 5 keeps the NUL in the string. Cut at the NUL, the path names the existing log, so
  // a command that passed it on would read or overwrite that file.
  const std::string withNul = log + std::string("\0.txt", 5);
  const std::string folderWithNul = dir.str() + std::string("\0/elsewhere", 11);
  const struct {
    const char* command;
    json args;
  } cases[] = {
      {"read_from", {{"path", withNul}, {"offset", 0}}},
      {"read_from", {{"path", std::string("\0", 1)}, {"offset", 0}}},
      {"list_logs", {{"dir", folderWithNul}}},
      {"list_logs", {{"dir", std::string("\0", 1)}}},
      {"save_text", {{"path", withNul}, {"contents", "overwritten"}}},
      {"save_text", {{"path", dir / "new.csv" + std::string("\0", 1)}, {"contents", "x"}}},
  };
  for (const auto& c : cases) {
    const auto reply = handleHostCommand(c.command, c.args);
    const std::string where = std::string(c.command) + " " + c.args.dump();
    ASSERT_TRUE(reply.has_value()) << where;
    // The command is known, so there is an answer, but the answer must be a failure.
    ASSERT_FALSE(reply->ok()) << where;
    EXPECT_EQ(reply->error().message, "the path contains a NUL character") << where;
  }
  // Refusal has to come before any file access: the log is unchanged, and new.csv, the name in
  // front of the NUL, was not created.
  EXPECT_EQ(readBytes(log), "secret\n");
  EXPECT_FALSE(fs::exists(pathOf(dir / "new.csv")));
}

// handleHostCommand ----------------------------------------------------------

using Answer = std::optional<Result<nlohmann::ordered_json>>;

// The failure's text, or nothing for an answer that is no failure.
std::string failureText(const Answer& answer) {
  // Two levels: an empty optional means the name is no command, and a Result inside it can still
  // be a failure. Only the second has a message.
  return answer && !*answer ? answer->error().message : std::string();
}

TEST(HostCommandHandler, AnswersWithTheResultForms) {
  TempDir dir;
  writeBytes(dir / "combat_1.txt", "a\nb");
  setModified(dir / "combat_1.txt", 1'700'000'000);

  const auto read = handleHostCommand("read_from", {{"path", dir / "combat_1.txt"}, {"offset", 0}});
  ASSERT_TRUE(read && *read) << failureText(read);
  // Compared as dumped text, so the order of the keys counts as well. The unfinished "b" is held
  // back: offset 2 of size 3.
  EXPECT_EQ(read->value().dump(), R"({"text":"a\n","offset":2,"size":3})");

  const auto list = handleHostCommand("list_logs", {{"dir", dir.str()}});
  ASSERT_TRUE(list && *list) << failureText(list);
  const auto expected = nlohmann::ordered_json::array({{{"path", dir / "combat_1.txt"},
                                                        {"name", "combat_1.txt"},
                                                        {"size", 3},
                                                        {"modified", 1'700'000'000'000}}});
  EXPECT_EQ(list->value().dump(), expected.dump());

  const auto save =
      handleHostCommand("save_text", {{"path", dir / "out.csv"}, {"contents", "x\r\n"}});
  ASSERT_TRUE(save && *save) << failureText(save);
  EXPECT_EQ(save->value().dump(), "null");
  EXPECT_EQ(readBytes(dir / "out.csv"), "x\r\n");

  const auto logDir = handleHostCommand("default_log_dir", json::object());
  ASSERT_TRUE(logDir && *logDir) << failureText(logDir);
  ASSERT_TRUE(logDir->value().is_string());
  // The dot before CombatLogs matches either separator, / or \.
  EXPECT_THAT(logDir->value().get<std::string>(),
              FullyMatches(".*Star Wars - The Old Republic.CombatLogs"));
}

TEST(HostCommandHandler, OtherNamesAreNotHandled) {
  for (const char* name : {"Read_From", "read_from ", "readFrom", "", "list_logs\n", "open"}) {
    // Carries arguments for several commands, so that only the name can be the reason for an empty
    // answer. Names match exactly: no change of case, no trimming.
    const auto reply = handleHostCommand(name, {{"path", "x"}, {"offset", 0}, {"dir", "x"}});
    EXPECT_FALSE(reply.has_value()) << name;
  }
}

TEST(HostCommandHandler, FailuresCarryTheText) {
  TempDir dir;
  const auto reply = handleHostCommand("read_from", {{"path", dir / "missing.txt"}, {"offset", 0}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok());
  EXPECT_THAT(failureText(reply), FullyMatches(kOsErrorForm));
}

struct BadArguments {
  const char* command;
  json args;
  const char* argument;
};

TEST(HostCommandHandler, BadArgumentsNameTheArgumentAndTheCommandAndRunNothing) {
  TempDir dir;
  const std::string target = dir / "out.csv";
  // An array, a null or a missing key counts like a wrong type. Offsets must be non-negative whole
  // numbers, not strings. With no arguments at all, save_text names path, the first of its two.
  const BadArguments cases[] = {
      {"list_logs", json::object(), "dir"},
      {"list_logs", {{"dir", 5}}, "dir"},
      {"list_logs", {{"dir", nullptr}}, "dir"},
      {"list_logs", json::array({dir.str()}), "dir"},
      {"read_from", {{"offset", 0}}, "path"},
      {"read_from", {{"path", 1}, {"offset", 0}}, "path"},
      {"read_from", {{"path", target}}, "offset"},
      {"read_from", {{"path", target}, {"offset", -1}}, "offset"},
      {"read_from", {{"path", target}, {"offset", 1.5}}, "offset"},
      {"read_from", {{"path", target}, {"offset", "3"}}, "offset"},
      {"read_from", {{"path", target}, {"offset", nullptr}}, "offset"},
      {"save_text", {{"path", target}}, "contents"},
      {"save_text", {{"path", target}, {"contents", json::array()}}, "contents"},
      {"save_text", {{"contents", "x"}}, "path"},
      {"save_text", nullptr, "path"},
  };
  for (const auto& c : cases) {
    const auto reply = handleHostCommand(c.command, c.args);
    const std::string where = std::string(c.command) + " " + c.args.dump();
    ASSERT_TRUE(reply.has_value()) << where;
    EXPECT_FALSE(reply->ok()) << where;
    EXPECT_THAT(failureText(reply), HasSubstr(std::string("`") + c.argument + "`")) << where;
    EXPECT_THAT(failureText(reply), HasSubstr(std::string("`") + c.command + "`")) << where;
  }
  EXPECT_FALSE(fs::exists(pathOf(target))) << "save_text ran with a bad argument";
}

TEST(HostCommandHandler, LargestOffsetIsAccepted) {
  TempDir dir;
  writeBytes(dir / "combat_1.txt", "a\n");
  // 2^64 - 1 fits neither a signed 64-bit integer nor, exactly, a double, so the offset has to
  // stay unsigned from parsing on. It lies past the end, so the read restarts at 0.
  const auto reply =
      handleHostCommand("read_from", json::parse(R"({"path":)" + json(dir / "combat_1.txt").dump() +
                                                 R"(,"offset":18446744073709551615})"));
  ASSERT_TRUE(reply && *reply) << failureText(reply);
  EXPECT_EQ(reply->value().dump(), R"({"text":"a\n","offset":2,"size":2})");
}

}  // namespace
}  // namespace kezo::host
