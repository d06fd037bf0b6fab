/*
 * Runs small downloads through findInstaller, which either recognises the file itself or unpacks
 * an installer from a zip, then checks the later steps of writing a temporary copy and starting
 * it. The search tests share findInstallerIn, which stores the bytes in a file without an
 * extension, so the kind of a bare installer has to come from its content. The later steps get
 * hand-made values and do not depend on the search.
 */
#include "kezo/update/installer.h"

#include <gtest/gtest.h>

#include "kezo/update/hand_over.h"
#include "test_tools.h"

namespace kezo::update {

using host::Result;

namespace {

using namespace kezo::update::testing;

// findInstaller on a download holding these bytes, with the installer's bytes read back.
struct Found {
  Result<Installer> installer;
  std::string bytes;
  explicit operator bool() const { return installer.ok(); }
  // Use this only after the bool check has passed, and error() only after it has failed. Streaming
  // error() behind ASSERT_TRUE keeps to that, because gtest evaluates the streamed part only on
  // failure.
  const Installer* operator->() const { return &installer.value(); }
  const std::string& error() const { return installer.error().message; }
};

Found findInstallerIn(const std::string& download, std::uint64_t maxBytes = 1 << 20) {
  TempDir dir;
  writeFile(dir / "download", download);
  auto installer = findInstaller(dir / "download", dir.path(), maxBytes);
  // Read here, while the local TempDir is still in scope: the Installer carries a path, not the
  // bytes. A failed search leaves the string empty.
  std::string bytes = installer ? readFile(installer->file) : std::string();
  return Found{std::move(installer), std::move(bytes)};
}

TEST(FindInstaller, RecognisesSetupExecutableAndInstallerPackage) {
  const auto exe = findInstallerIn(fakeSetupExe());
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->kind, InstallerKind::SetupExecutable);
  EXPECT_EQ(exe.bytes, fakeSetupExe());

  const auto msi = findInstallerIn(fakeMsi());
  ASSERT_TRUE(msi) << msi.error();
  EXPECT_EQ(msi->kind, InstallerKind::WindowsInstallerPackage);
}

TEST(FindInstaller, AnythingElseFails) {
  // Near misses as well as plain text: "M" is half of the MZ marker, and the lower-case "mz" shows
  // that the match is case-sensitive.
  for (const std::string& bytes : {std::string(), std::string("M"), std::string("#!/bin/sh\n"),
                                   std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7),
                                   std::string("mz lower case"), std::string("PK\x01\x02", 4)}) {
    EXPECT_FALSE(findInstallerIn(bytes)) << bytes;
  }
}

TEST(FindInstaller, ZipIsUnpackedToItsFirstExeOrMsiEntry) {
  // Archive order decides, not a preference for one kind: the first row has the .exe before the
  // .msi, the second the reverse, and the result follows. Other files and the docs/ folder entry
  // are passed over, and the extension matches in upper case too.
  const struct {
    std::vector<std::pair<std::string, std::string>> entries;
    InstallerKind kind;
    std::string bytes;
  } cases[] = {
      {{{"readme.txt", "read me"},
        {"docs/", ""},
        {"Kezo Rezov_1.0.1_x64-setup.exe", fakeSetupExe()},
        {"Kezo Rezov_1.0.1_x64_en-US.msi", fakeMsi()}},
       InstallerKind::SetupExecutable,
       fakeSetupExe()},
      {{{"notes.md", "x"}, {"bin/Kezo Rezov.msi", fakeMsi()}, {"setup.exe", fakeSetupExe()}},
       InstallerKind::WindowsInstallerPackage,
       fakeMsi()},
      {{{"SETUP.EXE", fakeSetupExe()}}, InstallerKind::SetupExecutable, fakeSetupExe()},
  };
  for (const auto& c : cases) {
    const std::string zip = makeZip(c.entries);
    // Makes sure the fixture really is taken for a zip before the search result is judged.
    ASSERT_TRUE(looksLikeZip(zip));
    const auto installer = findInstallerIn(zip);
    ASSERT_TRUE(installer) << installer.error();
    EXPECT_EQ(installer->kind, c.kind);
    EXPECT_EQ(installer.bytes, c.bytes);
  }
}

TEST(FindInstaller, ZipWithoutInstallerOrBrokenZipFails) {
  // setup.exe.sig contains .exe but does not end in it, so it must not count as an installer.
  const auto none = findInstallerIn(makeZip({{"readme.txt", "x"}, {"setup.exe.sig", "y"}}));
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("no installer"), std::string::npos);

  // A zip keeps its directory at the end, so cutting the file in half removes the index needed to
  // find the entry.
  std::string truncated = makeZip({{"setup.exe", fakeSetupExe()}});
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(findInstallerIn(truncated));
  EXPECT_FALSE(findInstallerIn(std::string("PK\x05\x06", 4)));
}

TEST(FindInstaller, AnEntryLargerThanTheLimitIsRefused) {
  // Compresses to almost nothing: the unpacked size is what counts.
  const std::string zip = makeZip({{"setup.exe", fakeSetupExe() + std::string(300000, 'x')}});
  const auto refused = findInstallerIn(zip, 100000);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("larger than 100000 bytes"), std::string::npos) << refused.error();
  // The same archive passes once the limit covers the payload: 300000 filler bytes plus the short
  // fake executable fit in 300020.
  EXPECT_TRUE(findInstallerIn(zip, 300020));
}

TEST(TemporaryInstaller, WrittenUnderANewNameWithItsExtension) {
  TempDir dir;
  TempDir verified;
  // The sources have no extension, so the .exe and .msi checked below must be derived from the
  // kind.
  writeFile(verified / "setup", fakeSetupExe());
  writeFile(verified / "package", fakeMsi());
  const auto exe = writeTemporaryInstaller(
      Installer{InstallerKind::SetupExecutable, verified / "setup"}, dir.path());
  // Same source and same folder as the call before: the second copy must get its own name and not
  // replace the first.
  const auto again = writeTemporaryInstaller(
      Installer{InstallerKind::SetupExecutable, verified / "setup"}, dir.path());
  const auto msi = writeTemporaryInstaller(
      Installer{InstallerKind::WindowsInstallerPackage, verified / "package"}, dir.path());
  ASSERT_TRUE(exe && again && msi);
  EXPECT_EQ(exe->extension(), ".exe");
  EXPECT_EQ(msi->extension(), ".msi");
  EXPECT_NE(*exe, *again);
  EXPECT_EQ(readFile(*exe), fakeSetupExe());
  EXPECT_EQ(readFile(*msi), fakeMsi());

  // The target folder was not created, so the write has to report an error.
  EXPECT_FALSE(writeTemporaryInstaller(
      Installer{InstallerKind::SetupExecutable, verified / "setup"}, dir / "missing"));
}

TEST(PlatformLauncher, RefusesWithAClearTextOffWindows) {
  // Holds for builds off Windows, where start must return an error with a readable reason; nothing
  // is run.
  const auto started = platformLauncher()->start({"/tmp/x.exe", "/P /UPDATE"});
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message.find("only on Windows"), std::string::npos);
}

}  // namespace
}  // namespace kezo::update
