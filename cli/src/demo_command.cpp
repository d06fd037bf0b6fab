#include "commands.h"
#include "kezo/demo.h"

namespace kezo::cli {

// Line by line: a long demo never has to be held whole, and it stops once nothing can be written.
int runDemo(const Request& request, const Io& io) {
  streamDemoLog(request.demo, [&](std::string_view line, int64_t) {
    io.out << line;
    return static_cast<bool>(io.out);
  });
  return EXIT_OK;
}

}  // namespace kezo::cli
