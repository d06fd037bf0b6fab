#pragma once
// The update facility the pages call: check for a newer release, download it, install it.
//
// The typed operations run on the calling thread. `call` is the pages' entry: it queues the
// operation on the facility's own worker thread and reports through the completion callback
// there, so the window thread never waits on the network.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "kezo/host/result.h"
#include "kezo/update/hand_over.h"
#include "kezo/update/http.h"
#include "kezo/update/installer.h"
#include "kezo/update/manifest.h"
#include "kezo/update/settings.h"

namespace kezo::update {

class PrivateFolder;

// What the page receives from a check.
struct Update {
  std::int64_t rid = 0;  // the handle for downloading and installing this update
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::ordered_json rawJson;
};

nlohmann::ordered_json toJson(const Update& update);

struct CheckOptions {
  Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::optional<std::string> target;  // a platform key to use instead of the program's own
  bool allowDowngrades = false;
};

struct DownloadOptions {
  Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::function<void(const DownloadEvent&)> onEvent;
};

struct InstallOptions {
  bool restart = true;  // whether the installer starts the program again
};

class UpdateFacility {
 public:
  using Completion = std::function<void(host::Result<nlohmann::ordered_json>)>;

  // `temporaryDirectory` is where installers are written; empty means the system's.
  UpdateFacility(UpdateSettings settings, RunningProgram program,
                 std::unique_ptr<InstallerLauncher> launcher,
                 std::filesystem::path temporaryDirectory = {});
  ~UpdateFacility();  // aborts transfers in flight and waits for the worker
  UpdateFacility(const UpdateFacility&) = delete;
  UpdateFacility& operator=(const UpdateFacility&) = delete;

  // Nothing when no newer release is published.
  host::Result<std::optional<Update>> check(const CheckOptions& options = {});
  // Downloads and verifies the update's installer and keeps it for `install`.
  host::Result<void> download(std::int64_t rid, const DownloadOptions& options = {});
  host::Result<void> install(std::int64_t rid, const InstallOptions& options = {});
  host::Result<void> downloadAndInstall(std::int64_t rid, const DownloadOptions& download = {},
                                        const InstallOptions& install = {});

  // Operations "check", "download", "install" and "download_and_install" with their JSON
  // arguments (headers, timeout in ms, proxy, target, allowDowngrades, rid, restart). Results:
  // the update object or null for a check, null otherwise. `done` runs on the worker thread;
  // once the facility is being destroyed, answers are no longer delivered.
  void call(const std::string& operation, nlohmann::json args, Completion done);
  host::Result<nlohmann::ordered_json> callNow(const std::string& operation,
                                               const nlohmann::json& args);

 private:
  // A verified installer in a folder of its own, removed when the last copy goes.
  struct Verified {
    std::shared_ptr<PrivateFolder> folder;
    Installer installer;
  };

  struct Pending {
    std::string version;
    PlatformEntry entry;
    std::optional<Verified> verified;  // after a verified download
  };

  host::Result<Pending> pending(std::int64_t rid) const;
  std::filesystem::path temporaryBase() const;
  host::Result<Verified> fetchVerified(const Pending& pending, const DownloadOptions& options);
  host::Result<void> handOver(const Installer& installer, const InstallOptions& options);
  void work();

  struct Job {
    std::string operation;
    nlohmann::json args;
    Completion done;
  };

  const UpdateSettings settings_;
  const RunningProgram program_;
  const std::unique_ptr<InstallerLauncher> launcher_;
  const std::filesystem::path temporaryDirectory_;
  std::atomic<bool> cancel_{false};

  mutable std::mutex stateMutex_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t nextRid_ = 1;

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kezo::update
