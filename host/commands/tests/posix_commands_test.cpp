// Behaviour of the POSIX layer: its error texts, permissions, times and the
// Linux default log folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kezo/host/log_files.h"
#include "linux_log_dir.h"
#include "test_files.h"

namespace kezo::host {
namespace {

using namespace kezo::host::testing;
using ::testing::ElementsAre;

TEST(PosixCommands, ErrorTextsAreStrerrorWithErrno) {
  TempDir dir;
  writeBytes(dir / "file", "x");
  EXPECT_EQ(expectFailure(readFrom(dir / "missing.txt", 0)),
            "No such file or directory (os error 2)");
  // A file in the place of a folder gives ENOTDIR, a different error from the missing name above.
  EXPECT_EQ(expectFailure(readFrom(dir / "file/below.txt", 0)), "Not a directory (os error 20)");
  // Linux lets a folder be opened for reading, so a successful open alone does not mean that there
  // is a file to read.
  EXPECT_EQ(expectFailure(readFrom(dir.str(), 0)), "Is a directory (os error 21)");
  EXPECT_EQ(expectFailure(saveText(dir / "missing/out.csv", "x")),
            "No such file or directory (os error 2)");
  EXPECT_EQ(expectFailure(saveText(dir.str(), "x")), "Is a directory (os error 21)");
}

TEST(PosixCommands, ListingAFileIsAnEmptyList) {
  TempDir dir;
  writeBytes(dir / "combat_1.txt", "x");
  EXPECT_TRUE(expectValue(listLogs(dir / "combat_1.txt")).empty());  // ENOTDIR
}

TEST(PosixCommands, TrailingSlashIsNotDoubled) {
  TempDir dir;
  writeBytes(dir / "combat_1.txt", "x");
  const auto logs = expectValue(listLogs(dir.str() + "/"));
  ASSERT_EQ(logs.size(), 1u);
  // The folder was given with a slash at its end, yet the joined path has just one.
  EXPECT_EQ(logs[0].path, dir / "combat_1.txt");
}

TEST(PosixCommands, EntriesWhoseMetadataFailsAreLeftOut) {
  TempDir dir;
  writeBytes(dir / "combat_real.txt", "x");
  // Asking for the metadata follows the link and fails. That drops this one entry and must not
  // fail the whole listing.
  ASSERT_EQ(::symlink("nowhere", (dir / "combat_dangling.txt").c_str()), 0);
  // A link to a regular file counts as one and is listed under its own name, not that of its
  // target.
  ASSERT_EQ(::symlink("combat_real.txt", (dir / "combat_link.txt").c_str()), 0);
  const auto logs = expectValue(listLogs(dir.str()));
  std::vector<std::string> names;
  for (const auto& log : logs) names.push_back(log.name);
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("combat_link.txt", "combat_real.txt"));
}

TEST(PosixCommands, NamesThatAreNotUtf8AreLeftOut) {
  TempDir dir;
  // POSIX names are plain bytes, so such a file can exist; isCombatLogName rejects it although its
  // beginning and ending fit.
  writeBytes(dir / "combat_\xE9.txt", "x");
  writeBytes(dir / "combat_ok.txt", "x");
  const auto logs = expectValue(listLogs(dir.str()));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].name, "combat_ok.txt");
}

TEST(PosixCommands, ModifiedDropsFractionsAndClampsBefore1970) {
  TempDir dir;
  const std::string recent = dir / "combat_recent.txt";
  const std::string ancient = dir / "combat_ancient.txt";
  writeBytes(recent, "x");
  writeBytes(ancient, "x");
  // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
  // time. 123'999'999 ns is cut to 123 ms, not rounded to 124.
  const struct timespec recentTimes[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'999'999}};
  // A year before 1970. The negative time is reported as 0 rather than wrapping to a huge number
  // or dropping the file.
  const struct timespec ancientTimes[2] = {{0, UTIME_OMIT}, {-86'400 * 365, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, recent.c_str(), recentTimes, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, ancient.c_str(), ancientTimes, 0), 0);

  const auto logs = expectValue(listLogs(dir.str()));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].name, "combat_recent.txt");
  EXPECT_EQ(logs[0].modified, 1'700'000'000'123);
  EXPECT_EQ(logs[1].modified, 0);
}

TEST(PosixCommands, FileShorterThanItsLengthFailsToFillTheBuffer) {
  // sysfs reports a length of a page for files that hold a few bytes: the
  // same as a file cut short between taking its length and reading it.
  const std::string path = "/sys/devices/system/cpu/online";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_size <= 16) {
    GTEST_SKIP() << path << " does not report a length larger than its contents here";
  }
  // The reported length fixes how many bytes the read must deliver. Reaching the end earlier is a
  // failure, not a shorter text.
  EXPECT_EQ(expectFailure(readFrom(path, 0)), "failed to fill whole buffer");
}

// Pipes, devices and links -----------------------------------------------------

const std::string kNotRegular =
    "not a regular file (a pipe, device or socket), which is never read or replaced";

TEST(PosixCommands, AFifoNamedLikeALogIsNeitherListedNorWaitedOn) {
  TempDir dir;
  writeBytes(dir / "combat_2024-01-01_00_00_00_000000.txt", "real\n");
  // Newer than the real log, so that a follower picking the newest would take it.
  ASSERT_EQ(::mkfifo((dir / "combat_2099-01-01_00_00_00_000000.txt").c_str(), 0600), 0);
  const auto logs = expectValue(listLogs(dir.str()));
  // The FIFO's name passes isCombatLogName, so its file type alone must keep it out.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].name, "combat_2024-01-01_00_00_00_000000.txt");
  // Without a writer, opening the FIFO for reading would wait forever.
  EXPECT_EQ(expectFailure(readFrom(dir / "combat_2099-01-01_00_00_00_000000.txt", 0)), kNotRegular);
}

TEST(PosixCommands, DevicesAreRefusedByReadAndSave) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "out.csv").c_str(), 0600), 0);
  // /dev/zero never ends and reports no useful length, so the type has to be checked before
  // reading.
  EXPECT_EQ(expectFailure(readFrom("/dev/zero", 0)), kNotRegular);
  EXPECT_EQ(expectFailure(saveText(dir / "out.csv", "x")), kNotRegular);  // would wait for a reader
  // Writing to /dev/null would seem to succeed, and as root, a save that renames a new file over
  // the target would put a plain file in the device's place.
  EXPECT_EQ(expectFailure(saveText("/dev/null", "x")), kNotRegular);
}

TEST(PosixCommands, SavingKeepsPermissionsAndLinks) {
  TempDir dir;
  const std::string real = dir / "real.csv";
  writeBytes(real, "old");
  // A mode unlikely to be the default for a new file, so the check at the end shows that it was
  // carried over to the replacement.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.csv", (dir / "link.csv").c_str()), 0);
  expectValue(saveText(dir / "link.csv", "new"));
  struct stat info {};
  // lstat looks at the link itself, whereas the stat below follows it to the real file.
  ASSERT_EQ(::lstat((dir / "link.csv").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(readBytes(real), "new");
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits, including set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Runs body in a child process; the result is the text it returns.
std::string inChildProcess(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "skip: no pipe";
  // The child has its own copy of the test's state, so an EXPECT that fails there would not be
  // counted in the parent. Results therefore travel as text through the pipe.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The child leaves by _exit right after sending this text: no destructors run, so its copy of
    // a TempDir does not remove the folder the parent still uses.
    const std::string text = body();
    const ssize_t ignored = ::write(channel[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  // read returns 0 only once every write end is closed, which is why the parent closes its own
  // first. Reading before waitpid also keeps a child with much to write from blocking on a full
  // pipe.
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

// Runs body as the unprivileged user "nobody" in a child process when the
// tests run as root (root reads every folder), else in this process. The
// result is the text body returns, or a note why it could not run.
std::string asUnprivilegedUser(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  return inChildProcess([&]() -> std::string {
    // The group goes first: once the user ID is dropped, the process no longer has the right to
    // change its group.
    return (::setgid(65534) == 0 && ::setuid(65534) == 0) ? body() : "skip: setuid";
  });
}

TEST(PosixCommands, UnreadableFolderAndFileGiveTheOsError) {
  TempDir dir;
  const std::string locked = dir / "locked";
  ::mkdir(locked.c_str(), 0700);
  writeBytes(dir / "secret.txt", "x\n");
  ::chmod((dir / "secret.txt").c_str(), 0600);
  // The temporary folder must be passable for the unprivileged user.
  ::chmod(dir.str().c_str(), 0755);
  ::chmod(locked.c_str(), 0000);

  // Both outcomes are joined with "|" into one text, because a single string is what can come back
  // from the child process.
  const std::string text = asUnprivilegedUser([&] {
    std::string out;
    const auto listed = listLogs(locked);
    out += listed ? "listed" : listed.error().message;
    out += "|";
    const auto read = readFrom(dir / "secret.txt", 0);
    out += read ? "read" : read.error().message;
    return out;
  });
  // rfind with position 0 tests only the beginning. The prefix "skip: " marks a body that could
  // not run, so the test is skipped instead of failed.
  if (text.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot drop root rights: " << text;
  EXPECT_EQ(text, "Permission denied (os error 13)|Permission denied (os error 13)");
}

TEST(PosixCommands, AFileThatCannotBeWrittenIsNotReplaced) {
  // The folder lets anyone create and rename files, as a shared folder may:
  // replacing the file by renaming would succeed where writing it fails.
  TempDir dir;
  ::chmod(dir.str().c_str(), 0755);
  const std::string shared = dir / "shared";
  ::mkdir(shared.c_str(), 0777);
  ::chmod(shared.c_str(), 0777);
  const std::string path = shared + "/fight.csv";
  writeBytes(path, "old");
  ::chmod(path.c_str(), 0444);

  // Mode 0444 denies writing to the owner as well, so the case holds both as "nobody" and when the
  // tests run without root rights.
  const std::string text = asUnprivilegedUser([&] {
    const auto saved = saveText(path, "new");
    return saved ? "saved" : saved.error().message;
  });
  if (text.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot drop root rights: " << text;
  EXPECT_EQ(text, "Permission denied (os error 13)");
  // The refusal must come before the rename, which the folder's permissions would allow.
  EXPECT_EQ(readBytes(path), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pathOf(shared))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ElementsAre("fight.csv"));
}

TEST(PosixCommands, SavingOntoAFullDiskKeepsTheOldFile) {
  // A real 64 KiB file system, mounted where only this test's child process
  // sees it; the text to save does not fit beside the old file.
  TempDir dir;
  const std::string folder = dir.str();
  // With pages of 4 KiB, the 64 KiB disk has 16; this file takes 8 of them, so at most 32 KiB are
  // left for the 64 KiB saved below.
  const std::string old = std::string(30000, 'o');
  const std::string text = inChildProcess([&]() -> std::string {
    // The order matters: a mount namespace of its own first, then mounts made private so that
    // nothing spreads back to the parent's, then the small disk. It goes away with the child, so
    // nothing has to be unmounted.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return "skip: cannot mount a small file system here";
    }
    // Has to be written after mounting, since the mount hides what the folder held before.
    writeBytes(folder + "/fight.csv", old);
    const auto saved = saveText(folder + "/fight.csv", std::string(64 * 1024, 'n'));
    std::string out = saved ? "saved" : saved.error().message;
    out += readBytes(folder + "/fight.csv") == old ? "|old file whole|" : "|old file changed|";
    for (const auto& entry : fs::directory_iterator(pathOf(folder))) {
      // Each name is followed by a space, hence the one at the end of the expected text. A second
      // name would mean that the unfinished new file was left behind.
      out += entry.path().filename().string() + " ";
    }
    return out;
  });
  if (text.rfind("skip: ", 0) == 0) GTEST_SKIP() << text;
  EXPECT_EQ(text, "No space left on device (os error 28)|old file whole|fight.csv ");
}

// The Linux default log folder -------------------------------------------------

const std::string kTail = "/Star Wars - The Old Republic/CombatLogs";
// The way from a Steam library folder to the Documents folder inside a Proton prefix; kTail is
// appended to it as to any other Documents folder.
const std::string kProton = "/steamapps/compatdata/1286830/pfx/drive_c/users/steamuser/Documents";

void makeFolder(const std::string& path) {
  fs::create_directories(pathOf(path));
}

TEST(LinuxDefaultLogDir, ProtonPrefixesThenXdgDocuments) {
  struct Case {
    const char* what;
    std::function<void(const std::string& home, const std::string& elsewhere)> setUp;
    // A function rather than a string, because the temporary folders in the expected path exist
    // only once the case runs.
    std::function<std::string(const std::string& home, const std::string& elsewhere)> expected;
  };
  // A Proton prefix counts only if its CombatLogs folder exists. Otherwise the Documents folder
  // from user-dirs.dirs is used, and without that ~/Documents; neither of these two has to exist.
  const Case cases[] = {
      {"nothing: ~/Documents, which need not exist", [](auto&, auto&) {},
       [](auto& home, auto&) { return home + "/Documents" + kTail; }},
      {"user-dirs.dirs names the Documents folder",
       [](auto& home, auto&) {
         makeFolder(home + "/.config");
         writeBytes(
             home + "/.config/user-dirs.dirs",
             "# "
             "comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
       },
       [](auto& home, auto&) { return home + "/Dokumente" + kTail; }},
      {"Proton prefix in the default Steam library",
       [](auto& home, auto&) { makeFolder(home + "/.local/share/Steam" + kProton + kTail); },
       [](auto& home, auto&) { return home + "/.local/share/Steam" + kProton + kTail; }},
      {"Proton prefix without CombatLogs does not count",
       [](auto& home, auto&) { makeFolder(home + "/.local/share/Steam" + kProton); },
       [](auto& home, auto&) { return home + "/Documents" + kTail; }},
      {"library named in libraryfolders.vdf",
       [](auto& home, auto& elsewhere) {
         // The list names two libraries, of which only the second holds the prefix. It lies
         // outside the home folder, so it can be found only by reading this file.
         makeFolder(home + "/.steam/steam/steamapps");
         writeBytes(
             home + "/.steam/steam/steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + home +
                 "/.steam/steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + elsewhere +
                 "/games\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"1286830\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
         makeFolder(elsewhere + "/games" + kProton + kTail);
       },
       [](auto&, auto& elsewhere) { return elsewhere + "/games" + kProton + kTail; }},
      {"snap Steam",
       [](auto& home, auto&) {
         makeFolder(home + "/snap/steam/common/.local/share/Steam" + kProton + kTail);
       },
       [](auto& home, auto&) {
         return home + "/snap/steam/common/.local/share/Steam" + kProton + kTail;
       }},
  };
  for (const auto& c : cases) {
    // New folders for each case, so that a prefix or settings file from one cannot decide the
    // next.
    TempDir home;
    TempDir elsewhere;
    c.setUp(home.str(), elsewhere.str());
    // The two empty fields are the configuration folder and the Documents folder from the
    // environment. Giving them here keeps the tester's own settings out.
    const LinuxEnvironment env{home.str(), std::nullopt, std::nullopt};
    EXPECT_EQ(linuxDefaultLogDir(env), c.expected(home.str(), elsewhere.str())) << c.what;
  }
}

TEST(LinuxDefaultLogDir, NoHomeIsUnknown) {
  EXPECT_EQ(linuxDefaultLogDir(LinuxEnvironment{}), std::nullopt);
}

TEST(LinuxDefaultLogDir, XdgConfigHomeAndEnvironment) {
  TempDir home;
  TempDir config;
  // A given configuration folder is searched directly, without .config below it.
  writeBytes(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(linuxDefaultLogDir({home.str(), config.str(), std::nullopt}), "/srv/docs" + kTail);
  // A Documents folder given by the environment is taken as it is, with kTail appended.
  EXPECT_EQ(linuxDefaultLogDir({home.str(), std::nullopt, std::string("/data/d")}),
            "/data/d" + kTail);
}

TEST(SteamLibraryFolders, CurrentAndLegacyFormats) {
  EXPECT_THAT(steamLibraryFolders(R"("libraryfolders"
{
	"contentstatsid"		"-123"
	"0"
	{
		"path"		"/home/p/.local/share/Steam"
		"label"		""
		"apps"
		{
			"228980"		"0"
		}
	}
	"1"
	{
		"path"		"/mnt/with \"quote\" and \\ slash"
	}
}
)"),
              ElementsAre("/home/p/.local/share/Steam", "/mnt/with \"quote\" and \\ slash"));
  // In the older form a numbered key holds the path itself. The other keys have numbers as values
  // and are no libraries, and the outer name is accepted in different case.
  EXPECT_THAT(steamLibraryFolders("\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n"
                                  "\t\"ContentStatsID\"\t\t\"2\"\n\t\"1\"\t\t\"/mnt/games\"\n}\n"),
              ElementsAre("/mnt/games"));
  // Text that breaks off gives an empty list, not a failure.
  EXPECT_THAT(steamLibraryFolders("garbage { \"path\""), ElementsAre());
}

TEST(XdgDocumentsFromUserDirs, ShellRules) {
  // As in a shell, the last assignment wins and $HOME is replaced by the given home folder. A
  // relative value is refused, and a line that starts with # is ignored.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", "/home/u/Docs"},
      {"XDG_DOCUMENTS_DIR=\"/abs/docs\"\n", "/abs/docs"},
      {"  XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"relative\"", std::nullopt},
      {"# XDG_DOCUMENTS_DIR=\"/commented\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"", "/second"},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(xdgDocumentsFromUserDirs(text, "/home/u"), expected) << text;
  }
}

TEST(LinuxDefaultLogDir, FolderNamesWithNulInTheSettingFilesAreSkipped) {
  // The operating system would read such a name only up to the NUL.
  const std::string nul("\0", 1);
  // Cut at the NUL, the first path would name /mnt/a, a different folder. Only that entry is
  // dropped; the library after it still counts.
  EXPECT_THAT(
      steamLibraryFolders("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\"/mnt/a" + nul +
                          "b\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\"/mnt/games\"\n\t}\n}\n"),
      ElementsAre("/mnt/games"));
  // The second line would normally win as the last one. Because of its NUL it is passed over, and
  // the earlier value stays.
  EXPECT_EQ(
      xdgDocumentsFromUserDirs(
          "XDG_DOCUMENTS_DIR=\"/docs\"\nXDG_DOCUMENTS_DIR=\"/etc" + nul + "/docs\"\n", "/home/u"),
      "/docs");
}

}  // namespace
}  // namespace kezo::host
