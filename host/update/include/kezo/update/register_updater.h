#pragma once
// Plugs the update facility into the shell as "updater". Header-only, so that only the program
// that has both the shell and the updater needs the shell's headers.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kezo/shell/facility.h"
#include "kezo/update/facility.h"

namespace kezo::update {

// The facility lives as long as its registration; the shell carries the answers, which arrive on
// the facility's worker thread, back to the page.
inline void registerUpdater(kezo::shell::FacilityRegistry& registry,
                            UpdateSettings settings = defaultUpdateSettings(),
                            RunningProgram program = runningProgram(),
                            std::unique_ptr<InstallerLauncher> launcher = platformLauncher()) {
  auto facility = std::make_shared<UpdateFacility>(std::move(settings), std::move(program),
                                                   std::move(launcher));
  registry.registerFacility("updater",
                            kezo::shell::FacilityHandler([facility](std::string_view operation,
                                                                    const nlohmann::json& args,
                                                                    kezo::shell::Completion done) {
                              facility->call(std::string(operation), args, std::move(done));
                            }));
}

}  // namespace kezo::update
