// Behaviour of the Win32 layer: error codes and texts, sharing with a writer,
// file times, path joining and the Documents folder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
// clang-format on

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kezo/host/log_files.h"
#include "test_files.h"

namespace kezo::host {
namespace {

using namespace kezo::host::testing;
using ::testing::EndsWith;

// The W calls take UTF-16, so the UTF-8 path goes through pathOf and is not read in the ANSI code
// page.
std::wstring wide(const std::string& utf8) {
  return pathOf(utf8).wstring();
}

// Closes its handle at scope end. Declared after the TempDir, it is destroyed first, so the file
// is no longer held open when the folder is removed.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

// The wording of system texts varies with the system language, so only the code at the end is
// fixed. The patterns also demand a text that does not start with a space.
TEST(Win32Commands, NotFoundCodesAndMessages) {
  TempDir dir;
  const std::string missingFile = expectFailure(readFrom(dir / "missing.txt", 0));
  EXPECT_THAT(missingFile, FullyMatches("[^ ].* \\(os error 2\\)"));
  // Here the parent folder is missing too, which Windows reports as 3 (path not found) and not 2
  // (file not found).
  const std::string missingFolder = expectFailure(readFrom(dir / "no\\such.txt", 0));
  EXPECT_THAT(missingFolder, FullyMatches("[^ ].* \\(os error 3\\)"));
  // Opening a folder as if it were a file is refused with 5, access denied.
  EXPECT_THAT(expectFailure(readFrom(dir.str(), 0)), EndsWith("(os error 5)"));
  EXPECT_THAT(expectFailure(saveText(dir / "no\\out.csv", "x")), EndsWith("(os error 3)"));
  // FormatMessageW ends its texts with CR LF, which must not reach the page.
  EXPECT_EQ(missingFile.find('\r'), std::string::npos) << missingFile;
  std::printf("system texts: [%s] [%s]\n", missingFile.c_str(), missingFolder.c_str());
}

TEST(Win32Commands, ReadsAndWritesWhileTheGameHoldsTheLogOpen) {
  TempDir dir;
  const std::string path = dir / "combat_live.txt";
  // As the game does: open for writing, sharing only reading.
  Handle game{::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  ASSERT_NE(game.h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(game.h, "a\nb", 3, &written, nullptr));

  // The open succeeds only if readFrom itself shares writing, since a writer already holds the
  // file. Of the 3 bytes "a\nb", the text stops after the last line end, while size still counts
  // the unfinished "b".
  const ReadChunk chunk = expectValue(readFrom(path, 0));
  EXPECT_EQ(chunk.text, "a\n");
  EXPECT_EQ(chunk.size, 3u);
  EXPECT_EQ(expectValue(listLogs(dir.str())).size(), 1u);
}

// The new text is shorter than the old, so a save that failed to truncate would leave a visible
// tail. The CR LF must come back unchanged.
TEST(Win32Commands, SavesOverAFileThatAReaderHoldsOpen) {
  TempDir dir;
  const std::string path = dir / "fight.csv";
  writeBytes(path, "old contents that are longer");
  Handle reader{::CreateFileW(wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  ASSERT_NE(reader.h, INVALID_HANDLE_VALUE);
  expectValue(saveText(path, "new\r\n"));
  EXPECT_EQ(readBytes(path), "new\r\n");
}

// Ticks are 100 ns each. FILETIME holds them as two 32-bit halves: the cast keeps the low one, the
// shift gives the high one.
void setLastWrite(const std::string& path, uint64_t ticksSince1601) {
  Handle file{::CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)};
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticksSince1601);
  time.dwHighDateTime = static_cast<DWORD>(ticksSince1601 >> 32);
  ASSERT_TRUE(::SetFileTime(file.h, nullptr, nullptr, &time));
}

TEST(Win32Commands, FileTimesCountFrom1601) {
  TempDir dir;
  writeBytes(dir / "combat_recent.txt", "x");
  writeBytes(dir / "combat_ancient.txt", "x");
  // 1970-01-01 in ticks since 1601. At 10,000 ticks per millisecond, the recent file's fraction
  // .9999 is cut off, not rounded, giving 123 at the end; the ancient one, a second before 1970,
  // gives 0 instead of -1000.
  const uint64_t epoch = 116'444'736'000'000'000ULL;
  setLastWrite(dir / "combat_recent.txt",
               epoch + 17'000'000'001'239'999ULL);                  // 1,700,000,000,123.9999 ms
  setLastWrite(dir / "combat_ancient.txt", epoch - 10'000'000ULL);  // 1969

  const auto logs = expectValue(listLogs(dir.str()));
  ASSERT_EQ(logs.size(), 2u);
  // The newer file comes first, although its name sorts after the other.
  EXPECT_EQ(logs[0].name, "combat_recent.txt");
  EXPECT_EQ(logs[0].modified, 1'700'000'000'123);
  EXPECT_EQ(logs[1].modified, 0);
}

// A separator already there is kept as spelled, so a folder ending in "/" gives a path with mixed
// separators.
TEST(Win32Commands, PathsJoinWithABackslashUnlessTheFolderEndsInASeparator) {
  TempDir dir;
  writeBytes(dir / "combat_1.txt", "x");
  const std::pair<std::string, std::string> cases[] = {
      {dir.str(), dir.str() + "\\combat_1.txt"},
      {dir.str() + "\\", dir.str() + "\\combat_1.txt"},
      {dir.str() + "/", dir.str() + "/combat_1.txt"},
  };
  for (const auto& [folder, path] : cases) {
    const auto logs = expectValue(listLogs(folder));
    ASSERT_EQ(logs.size(), 1u) << folder;
    EXPECT_EQ(logs[0].path, path);
  }
}

// A folder that cannot be reached counts as success with no logs, not as a failure.
TEST(Win32Commands, MissingDriveOrShareIsAnEmptyList) {
  for (const char* dir : {"Q:\\no\\such\\drive", "\\\\no-such-host-kezo\\share"}) {
    const auto listed = listLogs(dir);
    ASSERT_TRUE(listed) << dir << ": " << listed.error().message;
    EXPECT_TRUE(listed->empty());
  }
}

TEST(Win32Commands, NamesThatAreNotValidUnicodeAreLeftOut) {
  TempDir dir;
  writeBytes(dir / "combat_ok.txt", "x");
  // A lone surrogate has no UTF-8 form, so the name is built as UTF-16 and not through the TempDir
  // operator.
  const std::wstring broken = dir.root().wstring() + L"\\combat_\xD800.txt";
  Handle file{::CreateFileW(broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system refuses such names";
  ::CloseHandle(file.h);
  // Keeps the destructor from closing the same handle a second time.
  file.h = INVALID_HANDLE_VALUE;
  const auto logs = expectValue(listLogs(dir.str()));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].name, "combat_ok.txt");
}

TEST(Win32Commands, DefaultLogDirIsUnderDocuments) {
  const std::string dir = expectValue(defaultLogDir());
  // Only the drive and the tail are fixed, as the Documents folder can be moved or renamed.
  EXPECT_THAT(dir, FullyMatches("[A-Za-z]:\\\\.*\\\\Star Wars - The Old Republic\\\\CombatLogs"));
  std::printf("default_log_dir: %s\n", dir.c_str());
}

}  // namespace
}  // namespace kezo::host
