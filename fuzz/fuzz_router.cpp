// The command router on any channel message: decoding, the size and depth limits, the permission
// set, and the arguments copied on their way to the executor and back in the answer. Every
// message is answered exactly once, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "kezo/shell/router.h"

namespace {

using kezo::shell::Answer;
using kezo::shell::Completion;

const kezo::shell::Router& router() {
  static const kezo::shell::Router* instance = [] {
    auto* r = new kezo::shell::Router;
    r->registerFacility(
        "dialog", kezo::shell::FacilityHandler([](std::string_view, const nlohmann::json& args,
                                                  Completion done) { done(args); }));
    r->setCommandHandler(
        [](std::string_view name, const nlohmann::json& args) -> std::optional<Answer> {
          if (name != "read_from") return std::nullopt;
          return Answer(args);
        });
    r->setCommandExecutor([](std::function<void()> task) { task(); });
    return r;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int answers = 0;
  router().callMessage(kezo::shell::Caller{"main"},
                       std::string_view(reinterpret_cast<const char*>(data), size),
                       [&answers](Answer result) {
                         ++answers;
                         if (!result && result.error().message.empty()) std::abort();
                       });
  if (answers != 1) std::abort();
  return 0;
}
