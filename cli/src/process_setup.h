#pragma once
// What the process needs from its platform before any command runs.
#include <string>
#include <vector>

namespace kezo::cli {

// The arguments after the program name, as UTF-8 on every platform. On Windows, argv holds the
// ANSI code page, so the wide command line is converted instead.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Bytes pass unchanged in and out: the demo log is LF-only and the CSV is CR LF on every
// platform, and a log on standard input is read as a file is.
void useBinaryStreams();

enum class Stream { Out, Err };
bool isTerminal(Stream stream);

}  // namespace kezo::cli
