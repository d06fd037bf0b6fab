#include "kezo/update/installer.h"

#include <gtest/gtest.h>

#include "kezo/update/hand_over.h"
#include "test_tools.h"

namespace kezo::update {
namespace {

using namespace kezo::update::testing;

TEST(FindInstaller, RecognisesSetupExecutableAndInstallerPackage) {
  const auto exe = findInstaller(fakeSetupExe());
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->kind, InstallerKind::SetupExecutable);
  EXPECT_EQ(exe->bytes, fakeSetupExe());

  const auto msi = findInstaller(fakeMsi());
  ASSERT_TRUE(msi) << msi.error();
  EXPECT_EQ(msi->kind, InstallerKind::WindowsInstallerPackage);
}

TEST(FindInstaller, AnythingElseFails) {
  for (const std::string& bytes : {std::string(), std::string("M"), std::string("#!/bin/sh\n"),
                                   std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7),
                                   std::string("mz lower case"), std::string("PK\x01\x02", 4)}) {
    EXPECT_FALSE(findInstaller(bytes)) << bytes;
  }
}

TEST(FindInstaller, ZipIsUnpackedToItsFirstExeOrMsiEntry) {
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
    ASSERT_TRUE(looksLikeZip(zip));
    const auto installer = findInstaller(zip);
    ASSERT_TRUE(installer) << installer.error();
    EXPECT_EQ(installer->kind, c.kind);
    EXPECT_EQ(installer->bytes, c.bytes);
  }
}

TEST(FindInstaller, ZipWithoutInstallerOrBrokenZipFails) {
  const auto none = findInstaller(makeZip({{"readme.txt", "x"}, {"setup.exe.sig", "y"}}));
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("no installer"), std::string::npos);

  std::string truncated = makeZip({{"setup.exe", fakeSetupExe()}});
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(findInstaller(truncated));
  EXPECT_FALSE(findInstaller(std::string("PK\x05\x06", 4)));
}

TEST(TemporaryInstaller, WrittenUnderANewNameWithItsExtension) {
  TempDir dir;
  const auto exe = writeTemporaryInstaller(
      Installer{InstallerKind::SetupExecutable, fakeSetupExe()}, dir.path());
  const auto again = writeTemporaryInstaller(
      Installer{InstallerKind::SetupExecutable, fakeSetupExe()}, dir.path());
  const auto msi = writeTemporaryInstaller(
      Installer{InstallerKind::WindowsInstallerPackage, fakeMsi()}, dir.path());
  ASSERT_TRUE(exe && again && msi);
  EXPECT_EQ(exe->extension(), ".exe");
  EXPECT_EQ(msi->extension(), ".msi");
  EXPECT_NE(*exe, *again);
  EXPECT_EQ(readFile(*exe), fakeSetupExe());
  EXPECT_EQ(readFile(*msi), fakeMsi());

  EXPECT_FALSE(
      writeTemporaryInstaller(Installer{InstallerKind::SetupExecutable, "MZ"}, dir / "missing"));
}

TEST(PlatformLauncher, RefusesWithAClearTextOffWindows) {
  const auto started = platformLauncher()->start({"/tmp/x.exe", "/P /UPDATE"});
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("only on Windows"), std::string::npos);
}

}  // namespace
}  // namespace kezo::update
