/*
 * Registers the updater in a registry that merely stores handlers by name, then calls the stored
 * handler directly and checks the errors it answers with. Answers come through a callback, which
 * callAndWait turns into a return value. Both requests are expected to fail.
 */
#include "kezo/update/register_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

class RecordingRegistry final : public kezo::shell::FacilityRegistry {
 public:
  void registerFacility(std::string name, kezo::shell::FacilityHandler handler) override {
    handlers[std::move(name)] = std::move(handler);
  }
  // The updater must register through the overload above, so a registration with a caller-aware
  // handler fails the test.
  void registerFacility(std::string, kezo::shell::CallerFacilityHandler) override { ADD_FAILURE(); }
  std::map<std::string, kezo::shell::FacilityHandler> handlers;
};

class NeverLauncher final : public InstallerLauncher {
 public:
  Result<void> start(const InstallerCommand&) override { return fail("not in this test"); }
};

kezo::shell::Answer callAndWait(const kezo::shell::FacilityHandler& handler, std::string_view op,
                                const nlohmann::json& args) {
  std::promise<kezo::shell::Answer> answered;
  handler(op, args, [&](kezo::shell::Answer result) { answered.set_value(std::move(result)); });
  // The promise keeps its value, so taking the future after the call works whether the handler
  // answered before returning or answers later from another thread.
  auto future = answered.get_future();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  return future.get();
}

TEST(RegisterUpdater, AnswersThePagesCallsAsShellResults) {
  RecordingRegistry registry;
  UpdateSettings settings;
  settings.endpoints = {"http://127.0.0.1:9/updates/latest.json"};
  registerUpdater(registry, settings, {"1.0.0", "linux", "x86_64", "deb", {}},
                  std::make_unique<NeverLauncher>());
  // Fatal, since at() below would throw without this entry.
  ASSERT_EQ(registry.handlers.count("updater"), 1u);
  const auto& updater = registry.handlers.at("updater");

  const auto refused = callAndWait(updater, "check", nullptr);
  EXPECT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("not HTTPS"));

  // No update with rid 7 was ever handed out here, and the message has to name that number.
  const auto unknown = callAndWait(updater, "download_and_install", {{"rid", 7}});
  EXPECT_FALSE(unknown.ok());
  EXPECT_THAT(unknown.error().message, ::testing::HasSubstr("7"));
}

}  // namespace
}  // namespace kezo::update
