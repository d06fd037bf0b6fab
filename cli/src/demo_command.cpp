#include "commands.h"
#include "kezo/demo.h"

namespace kezo::cli {

int runDemo(const Request& request, std::ostream& out, std::ostream&) {
  out << generateDemoLog(request.demo);
  return EXIT_OK;
}

}  // namespace kezo::cli
