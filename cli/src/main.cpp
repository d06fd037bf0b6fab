/*
 * Prepares the streams, the UTF-8 arguments and the terminal flags for runCli, and passes on its
 * status unless the output itself failed.
 */
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  kezo::cli::useBinaryStreams();
  std::vector<std::string> args = kezo::cli::utf8Arguments(argc, argv);
  kezo::cli::Console console{&std::cin, kezo::cli::isTerminal(kezo::cli::Stream::Out),
                             kezo::cli::isTerminal(kezo::cli::Stream::Err)};
  int status = kezo::cli::runCli(args, std::cout, std::cerr, console);
  // Buffered bytes are pushed out first, so that a full disk shows in the stream state tested
  // next.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "kezo-cli: could not write the output\n";
    return kezo::cli::EXIT_FAILED;
  }
  return status;
}
