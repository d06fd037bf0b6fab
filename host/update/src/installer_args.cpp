/*
 * Builds the program path and the single argument string for starting an installer, choosing the
 * switches by installer kind, mode and restart. Nothing is launched here.
 */
#include "kezo/update/installer_args.h"

namespace kezo::update {

namespace {

// Joins with single spaces and adds no quotes; parts that need them must arrive quoted.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// An empty argument becomes "" so that it still counts as one. A slash brings quotes too, so /x
// becomes "/x".
std::string quoteProgramArgument(std::string_view argument) {
  if (argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos) {
    return "\"" + std::string(argument) + "\"";
  }
  return std::string(argument);
}

InstallerCommand buildInstallerCommand(const InstallerLaunch& launch) {
  std::vector<std::string> args;
  // A quiet setup with restart and the program arguments --a and b c gives /S /UPDATE /R /ARGS --a
  // "b c". BasicUi adds neither /P nor /S, and no /R on restart.
  if (launch.kind == InstallerKind::SetupExecutable) {
    if (launch.mode == InstallMode::Passive) args.push_back("/P");
    if (launch.mode == InstallMode::Quiet) args.push_back("/S");
    args.push_back("/UPDATE");
    if (launch.restart) {
      if (launch.mode != InstallMode::BasicUi) args.push_back("/R");
      args.push_back("/ARGS");
      for (const std::string& argument : launch.programArgs)
        args.push_back(quoteProgramArgument(argument));
    }
    append(args, launch.extraArgs);
    return InstallerCommand{launch.installerPath, join(args)};
  }

  // A system root of C:\Windows gives C:\Windows\System32\msiexec.exe; without one the bare name
  // is used.
  const std::string msiexec = launch.systemRoot ? *launch.systemRoot + "\\System32\\msiexec.exe"
                                                : std::string("msiexec.exe");
  // The package path is one argument even when the temporary folder's path holds spaces.
  args.push_back("/i");
  args.push_back("\"" + launch.installerPath + "\"");
  switch (launch.mode) {
    case InstallMode::Passive:
      args.push_back("/passive");
      break;
    case InstallMode::Quiet:
      args.push_back("/quiet");
      break;
    case InstallMode::BasicUi:
      args.push_back("/qb+");
      break;
  }
  args.push_back("/promptrestart");
  append(args, launch.extraArgs);
  if (launch.restart) {
    args.push_back("AUTOLAUNCHAPP=True");
    // Here the program arguments share one pair of quotes: --a and b become LAUNCHAPPARGS="--a b".
    args.push_back("LAUNCHAPPARGS=\"" + join(launch.programArgs) + "\"");
  }
  return InstallerCommand{msiexec, join(args)};
}

}  // namespace kezo::update
