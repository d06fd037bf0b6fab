#pragma once
// What the process needs from its platform before any command runs.
#include <string>
#include <vector>

namespace kezo::cli {

// The arguments after the program name, as UTF-8 on every platform. On Windows, argv holds the
// ANSI code page, so the wide command line is converted instead.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Output bytes pass unchanged: the demo log is LF-only and the CSV is CR LF on every platform.
void writeBinaryOutput();

}  // namespace kezo::cli
