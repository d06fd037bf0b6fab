/*
 * Drives the command router and pins who answers, when, and with which exact text. A "plugin:"
 * name needs a registered facility and then a permitted operation; other names go to a shell
 * command or to the application's command handler. callMessage puts decoding and the size and
 * depth limits in front, and accepted messages reach the same handlers as call. Answers come
 * through a completion callback that may run before the call returns or later, which is why the
 * tests collect them in local variables.
 */
#include "kezo/shell/router.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kezo::shell {
namespace {

using nlohmann::json;

// Runs one call and returns its single answer.
Answer callOnce(const Router& router, std::string_view cmd, const json& args = json::object(),
                std::string label = "main") {
  // A vector rather than a single slot, so that a second answer to the same call is noticed. It
  // suits only calls answered before router.call returns; one left on an executor's queue would
  // count as unanswered.
  std::vector<Answer> answers;
  router.call(Caller{std::move(label)}, cmd, args,
              [&](Answer r) { answers.push_back(std::move(r)); });
  EXPECT_EQ(answers.size(), 1u) << cmd;
  // The check above does not stop the function, so an empty list needs its own result: front() on
  // it would be undefined.
  return answers.empty() ? host::fail("no answer") : answers.front();
}

TEST(FacilityAddress, SplitsPluginNames) {
  struct Case {
    std::string_view cmd;
    std::optional<std::pair<std::string_view, std::string_view>> expected;
  };
  // The first bar splits the name, so "plugin:a|b|c" gives "a" and "b|c". Without a bar the
  // operation is empty, but the name still counts as a facility address. The prefix is matched
  // with its case.
  const Case cases[] = {
      {"plugin:dialog|open", std::pair{"dialog", "open"}},
      {"plugin:event|emit_to", std::pair{"event", "emit_to"}},
      {"plugin:nope", std::pair{"nope", ""}},
      {"plugin:a|b|c", std::pair{"a", "b|c"}},
      {"read_from", std::nullopt},
      {"plugin", std::nullopt},
      {"Plugin:dialog|open", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parseFacilityAddress(c.cmd);
    // Must stop the test on a mismatch: the block below reads c.expected after testing only got.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.cmd;
    if (got) {
      EXPECT_EQ(got->facility, c.expected->first) << c.cmd;
      EXPECT_EQ(got->operation, c.expected->second) << c.cmd;
    }
  }
}

class RouterTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so the handlers a test adds or replaces do not
  // reach the next one.
  void SetUp() override {
    router.registerFacility(
        "dialog", FacilityHandler([this](std::string_view op, const json&, Completion done) {
          calls.push_back(std::string(op));
          done("picked");
        }));
    // An empty optional means the name is unknown, and the router words that refusal itself. A
    // failed Answer means the command exists but could not run, and its text is passed on
    // unchanged.
    router.setCommandHandler([](std::string_view name, const json& args) -> std::optional<Answer> {
      if (name != "read_from") return std::nullopt;
      if (!args.contains("path")) return host::fail("missing path");
      // ordered_json keeps insertion order; plain json would sort the keys and put "offset" before
      // "text".
      return nlohmann::ordered_json{{"text", "x"}, {"offset", 1}};
    });
  }
  Router router;
  std::vector<std::string> calls;
};

TEST_F(RouterTest, RefusalsCarryTheExactTexts) {
  struct Case {
    std::string_view cmd;
    std::string_view error;
  };
  // Only "dialog" is registered here. "updater|check" is a granted operation and "fs|read_file" is
  // not, yet both get the "not found" text, which shows the order of the two checks. The empty
  // name leaves two spaces in its message.
  const Case cases[] = {
      {"plugin:dialog|message", "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:dialog|", "Command plugin:dialog| not allowed by ACL"},
      // The facility is looked up before the permission set: an unregistered one is named.
      {"plugin:updater|check", "plugin updater not found"},
      {"plugin:fs|read_file", "plugin fs not found"},
      {"plugin:nope", "plugin nope not found"},
      {"frobnicate", "Command frobnicate not found"},
      {"", "Command  not found"},
  };
  for (const Case& c : cases) {
    const Answer r = callOnce(router, c.cmd);
    EXPECT_FALSE(r.ok()) << c.cmd;
    EXPECT_EQ(r.error().message, c.error) << c.cmd;
  }
  EXPECT_TRUE(calls.empty()) << "a refused call reached the facility";
}

TEST_F(RouterTest, AllowedOperationsAndApplicationCommandsReachTheirHandlers) {
  Answer r = callOnce(router, "plugin:dialog|open");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "picked");
  EXPECT_EQ(calls, std::vector<std::string>{"open"});

  r = callOnce(router, "read_from", json{{"path", "/x"}});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value().dump(), R"({"text":"x","offset":1})") << "result members keep their order";

  r = callOnce(router, "read_from", json::object());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "missing path");
}

TEST_F(RouterTest, FacilityMayAnswerLaterAndKnowsItsCaller) {
  Completion pending;
  std::string caller;
  FacilityRegistry& registry = router;
  registry.registerFacility("updater", CallerFacilityHandler([&](const Caller& c, std::string_view,
                                                                 const json&, Completion done) {
                              caller = c.label;
                              // Keeping the completion holds the call open after the handler has
                              // returned; the answer stays empty until pending is run below.
                              pending = std::move(done);
                            }));
  std::optional<Answer> answer;
  router.call(Caller{"overlay"}, "plugin:updater|check", json::object(),
              [&](Answer r) { answer = std::move(r); });
  EXPECT_FALSE(answer);
  EXPECT_EQ(caller, "overlay");
  // A null value is a successful answer, not a failure.
  pending(Answer(nullptr));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok());
}

TEST_F(RouterTest, ApplicationCommandsRunOnTheExecutorFacilitiesDoNot) {
  std::vector<std::function<void()>> queued;
  router.setCommandExecutor([&](std::function<void()> task) { queued.push_back(std::move(task)); });
  std::vector<std::string> answers;
  // Successes are recorded as JSON text and failures as bare text, so "picked" keeps its quotes in
  // the lists below while the refusals have none.
  auto record = [&](Answer r) { answers.push_back(r ? r->dump() : r.error().message); };
  router.call(Caller{"main"}, "read_from", json{{"path", "/x"}}, record);
  router.call(Caller{"main"}, "frobnicate", json::object(), record);
  router.call(Caller{"main"}, "plugin:dialog|open", json::object(), record);
  router.call(Caller{"main"}, "plugin:dialog|message", json::object(), record);
  // The executor has only stored its tasks so far, so the two facility calls, made last, are
  // answered first.
  EXPECT_EQ(answers, (std::vector<std::string>{
                         R"("picked")", "Command plugin:dialog|message not allowed by ACL"}));
  // "frobnicate" is queued as well: that it is unknown comes out only when its task runs.
  ASSERT_EQ(queued.size(), 2u);
  for (auto& task : queued) task();
  EXPECT_EQ(answers, (std::vector<std::string>{
                         R"("picked")", "Command plugin:dialog|message not allowed by ACL",
                         R"({"text":"x","offset":1})", "Command frobnicate not found"}));
}

TEST_F(RouterTest, ShellCommandsAnswerOnTheCallingThreadBeforeTheApplicationsCommands) {
  std::vector<std::function<void()>> queued;
  router.setCommandExecutor([&](std::function<void()> task) { queued.push_back(std::move(task)); });
  std::string seenCaller;
  json seenArgs;
  router.registerShellCommand("lock_shortcut",
                              [&](const Caller& c, const json& args, Completion done) {
                                seenCaller = c.label;
                                seenArgs = args;
                                done("Ctrl+Shift+L");
                              });
  // The executor above never runs what it is given, so callOnce can get an answer only if the
  // command ran inside the call.
  const Answer r = callOnce(router, "lock_shortcut", json{{"shortcut", "F9"}});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "Ctrl+Shift+L");
  EXPECT_EQ(seenCaller, "main");
  EXPECT_EQ(seenArgs, (json{{"shortcut", "F9"}}));
  EXPECT_TRUE(queued.empty()) << "a shell command went to the executor";
  // Only its own name: a facility address of the same name stays a refused plugin call.
  EXPECT_EQ(callOnce(router, "plugin:lock_shortcut").error().message,
            "plugin lock_shortcut not found");
}

TEST_F(RouterTest, DecodesChannelMessages) {
  struct Case {
    std::string_view message;
    bool ok;
    std::string_view error;
  };
  // Missing and null arguments are both accepted, while an array is refused with a text naming the
  // command. Where no command name can be read, the text is the general one.
  const Case cases[] = {
      {R"({"cmd":"read_from","args":{"path":"/x"}})", true, ""},
      {R"({"cmd":"plugin:dialog|open"})", true, ""},
      {R"({"cmd":"plugin:dialog|open","args":null})", true, ""},
      {R"({"cmd":"read_from","args":[1]})", false,
       "arguments of command read_from must be an object"},
      {R"({"args":{}})", false, "invalid command message"},
      {R"({"cmd":7})", false, "invalid command message"},
      {"not json", false, "invalid command message"},
      {R"("just a string")", false, "invalid command message"},
  };
  for (const Case& c : cases) {
    std::optional<Answer> answer;
    router.callMessage(Caller{"main"}, c.message, [&](Answer r) { answer = std::move(r); });
    ASSERT_TRUE(answer) << c.message;
    EXPECT_EQ(answer->ok(), c.ok) << c.message;
    if (!c.ok) {
      EXPECT_EQ(answer->error().message, c.error) << c.message;
    }
  }
}

// A message of `depth` levels in all: the envelope is the first, its arguments the second.
std::string nestedMessage(std::size_t depth) {
  // The envelope and its arguments take two levels, so a depth of 65 needs 63 arrays. The depth
  // must be at least 2, or the unsigned subtraction wraps.
  const std::size_t arrays = depth - 2;
  return R"({"cmd":"read_from","args":{"path":"/x","deep":)" + std::string(arrays, '[') +
         std::string(arrays, ']') + "}}";
}

// A message of exactly `size` bytes whose path fills what the envelope leaves.
std::string messageOfSize(std::size_t size) {
  const std::string head = R"({"cmd":"read_from","args":{"path":")", tail = R"("}})";
  // Each 'a' is one byte in JSON and needs no escape, so the total is exact. A size below that of
  // head and tail together would wrap.
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

TEST_F(RouterTest, OversizedOrDeepMessagesAreRefusedBeforeAnyCommandRuns) {
  std::size_t reached = 0;
  router.setCommandHandler([&](std::string_view, const json&) {
    ++reached;
    return std::optional<Answer>("done");
  });
  // Arguments are copied for the executor: the refused ones must never get there.
  std::vector<std::function<void()>> queued;
  router.setCommandExecutor([&](std::function<void()> task) { queued.push_back(std::move(task)); });
  struct Case {
    std::string name;
    std::string message;
    std::string error;  // empty: the command runs
  };
  const std::string tooDeep = "command message nested too deeply: at most 64 levels";
  const std::string tooLarge = "command message too large: at most 64 MiB";
  // The limits are tested at the last accepted value and one past it. The 400,000-level cases
  // matter because copying a json value recurses once per level and could exhaust the stack. The
  // one cut short is not valid JSON, yet it must get the depth text rather than "invalid command
  // message".
  const Case cases[] = {
      {"64 levels", nestedMessage(kMaxMessageDepth), ""},
      {"65 levels", nestedMessage(kMaxMessageDepth + 1), tooDeep},
      {"400,000 levels", nestedMessage(400'000), tooDeep},
      {"400,000 levels of objects",
       R"({"cmd":"read_from","args":)" +
           [] {
             std::string s;
             for (int i = 0; i < 400'000; ++i) s += R"({"a":)";
             return s + "1" + std::string(400'000, '}');
           }() +
           "}",
       tooDeep},
      {"deep and cut short", R"({"cmd":"x","args":)" + std::string(100'000, '['), tooDeep},
      {"64 MiB", messageOfSize(kMaxMessageBytes), ""},
      {"64 MiB and a byte", messageOfSize(kMaxMessageBytes + 1), tooLarge},
  };
  for (const Case& c : cases) {
    std::optional<Answer> answer;
    router.callMessage(Caller{"main"}, c.message, [&](Answer r) { answer = std::move(r); });
    // An accepted message has no answer until its task has run, so the queue is drained before the
    // checks. A refused one that was queued by mistake would show up in reached.
    for (auto& task : queued) task();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->ok(), c.error.empty()) << c.name;
    // Success is mapped to an empty string, the same mark the cases use for a command that runs.
    EXPECT_EQ(*answer ? "" : answer->error().message, c.error) << c.name;
    EXPECT_EQ(reached, c.error.empty() ? 1u : 0u) << c.name;
    // The handler and executor hold references to these two across all cases, so both are cleared
    // for the next one.
    reached = 0;
    queued.clear();
  }
}

}  // namespace
}  // namespace kezo::shell
