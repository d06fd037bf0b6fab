/*
 * Feeds tables of install requests to buildInstallerCommand and compares the program and the whole
 * parameter string with exact text, so a change in order, spacing or quoting fails a row. For a
 * setup executable the given file is itself the program; for an installer package the program is
 * msiexec and the file becomes its /i argument. Commands are built but not started, so nothing has
 * to exist at the paths used.
 */
#include "kezo/update/installer_args.h"

#include <gtest/gtest.h>

namespace kezo::update {
namespace {

using Args = std::vector<std::string>;

TEST(InstallerArgs, SetupExecutable) {
  const struct {
    InstallMode mode;
    bool restart;
    // Passed on only with a restart: --x in the first row vanishes, while a restart without
    // arguments still ends in /ARGS. A space, a tab, a forward slash or an empty argument brings
    // quotes; a backslash alone does not.
    Args programArgs;
    // Appended last and unquoted, after the program arguments.
    Args extra;
    const char* expected;
  } cases[] = {
      {InstallMode::Passive, false, {"--x"}, {}, "/P /UPDATE"},
      {InstallMode::Passive, true, {}, {}, "/P /UPDATE /R /ARGS"},
      {InstallMode::Passive,
       true,
       {"--demo", "two words", "tab\there", "C:/logs", "", "back\\slash"},
       {},
       "/P /UPDATE /R /ARGS --demo \"two words\" \"tab\there\" \"C:/logs\" \"\" back\\slash"},
      {InstallMode::Quiet, true, {"a"}, {}, "/S /UPDATE /R /ARGS a"},
      {InstallMode::BasicUi, true, {"a"}, {}, "/UPDATE /ARGS a"},  // no /R with the basic interface
      {InstallMode::BasicUi, false, {}, {}, "/UPDATE"},
      {InstallMode::Passive,
       true,
       {"a"},
       {"/D=C:\\Kezo", "/NCRC"},
       "/P /UPDATE /R /ARGS a /D=C:\\Kezo /NCRC"},
      {InstallMode::Passive, false, {}, {"/NCRC"}, "/P /UPDATE /NCRC"},
  };
  for (const auto& c : cases) {
    const InstallerCommand command =
        buildInstallerCommand({InstallerKind::SetupExecutable, "C:\\Temp\\setup.exe", c.mode,
                               c.restart, c.programArgs, c.extra, "C:\\Windows"});
    EXPECT_EQ(command.program, "C:\\Temp\\setup.exe");
    EXPECT_EQ(command.parameters, c.expected);
  }
}

TEST(InstallerArgs, WindowsInstallerPackage) {
  const struct {
    InstallMode mode;
    bool restart;
    // These join with single spaces inside the one quoted LAUNCHAPPARGS value, so C:/logs gets no
    // quotes of its own here, unlike in the setup executable's command line.
    Args programArgs;
    // Placed before AUTOLAUNCHAPP, not at the end as for a setup executable.
    Args extra;
    const char* expected;
  } cases[] = {
      {InstallMode::Passive,
       false,
       {"--x"},
       {},
       "/i \"C:\\My Temp\\u.msi\" /passive /promptrestart"},
      {InstallMode::Passive,
       true,
       {},
       {},
       "/i \"C:\\My Temp\\u.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
      {InstallMode::Passive,
       true,
       {"--demo", "C:/logs", "tab\there"},
       {},
       "/i \"C:\\My Temp\\u.msi\" /passive /promptrestart AUTOLAUNCHAPP=True "
       "LAUNCHAPPARGS=\"--demo C:/logs tab\there\""},
      {InstallMode::Quiet, false, {}, {}, "/i \"C:\\My Temp\\u.msi\" /quiet /promptrestart"},
      {InstallMode::BasicUi, false, {}, {}, "/i \"C:\\My Temp\\u.msi\" /qb+ /promptrestart"},
      {InstallMode::Passive,
       true,
       {"a"},
       {"/L*V log.txt"},
       "/i \"C:\\My Temp\\u.msi\" /passive /promptrestart /L*V log.txt AUTOLAUNCHAPP=True "
       "LAUNCHAPPARGS=\"a\""},
  };
  for (const auto& c : cases) {
    const InstallerCommand command =
        buildInstallerCommand({InstallerKind::WindowsInstallerPackage, "C:\\My Temp\\u.msi", c.mode,
                               c.restart, c.programArgs, c.extra, "C:\\Windows"});
    EXPECT_EQ(command.program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(command.parameters, c.expected);
  }
}

// With no system root there is no System32 path to build, so the bare program name is expected.
TEST(InstallerArgs, MsiexecByNameWithoutSystemRoot) {
  const InstallerCommand command = buildInstallerCommand({InstallerKind::WindowsInstallerPackage,
                                                          "u.msi",
                                                          InstallMode::Passive,
                                                          false,
                                                          {},
                                                          {},
                                                          std::nullopt});
  EXPECT_EQ(command.program, "msiexec.exe");
}

}  // namespace
}  // namespace kezo::update
