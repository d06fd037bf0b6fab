/*
 * Runs update requests one at a time on a worker thread: call() queues a job, work() takes it,
 * callNow() reads its JSON arguments and runs the operation, and the answer goes to the job's
 * completion. A check must come first, since it stores the chosen manifest entry in pending_ under
 * a new rid that the other operations need. Downloads are verified before they are searched for an
 * installer, which handOver() copies to a temporary file and starts. queueMutex_ guards the queue
 * and stopping_, stateMutex_ guards pending_ and nextRid_, and cancel_ is passed to each HTTP
 * request.
 */
#include "kezo/update/facility.h"

#include <cstdlib>
#include <system_error>

#include "kezo/update/installer_args.h"
#include "kezo/update/minisign.h"
#include "kezo/update/template_vars.h"
#include "private_files.h"

namespace kezo::update {

using host::fail;
using host::Result;

using nlohmann::json;
using Json = nlohmann::ordered_json;

// A missing date or body leaves its key out instead of writing null, so the receiver has to test
// for the key.
Json toJson(const Update& update) {
  Json out = {
      {"rid", update.rid}, {"currentVersion", update.currentVersion}, {"version", update.version}};
  if (update.date) out["date"] = *update.date;
  if (update.body) out["body"] = *update.body;
  out["rawJson"] = update.rawJson;
  return out;
}

// An empty temporaryDirectory selects the system's temporary folder, see temporaryBase().
UpdateFacility::UpdateFacility(UpdateSettings settings, RunningProgram program,
                               std::unique_ptr<InstallerLauncher> launcher,
                               std::filesystem::path temporaryDirectory)
    : settings_(std::move(settings)),
      program_(std::move(program)),
      launcher_(std::move(launcher)),
      temporaryDirectory_(std::move(temporaryDirectory)),
      worker_([this] { work(); }) {}

// Blocks until the worker has ended. Jobs still queued are dropped without a call to their
// completions, and a job still inside callNow() gives no answer either.
UpdateFacility::~UpdateFacility() {
  // Set before anything else, so that a request under way, which holds a pointer to this flag, can
  // see it while the worker is busy and join() need not wait for a whole transfer.
  cancel_ = true;
  {
    // Changed under the mutex because the worker tests it there; otherwise the change could fall
    // between its test and its sleep, and the wake-up would be lost.
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueReady_.notify_all();
  worker_.join();
}

// Endpoints are tried in order, and the first with a 2xx status settles the result, even if its
// manifest is bad or offers nothing new. Only a failed request or another status moves on to the
// next. An empty optional means no update; an error means the question could not be settled.
Result<std::optional<Update>> UpdateFacility::check(const CheckOptions& options) {
  if (auto valid = validateSettings(settings_); !valid) return valid.error();
  const TemplateValues values{program_.version, program_.target, program_.arch,
                              program_.bundleType};
  // Parsed before the loop, so an unusable version of our own fails without a request.
  const auto current = parseVersion(program_.version);
  if (!current) return fail("the running version is not a semantic version: " + program_.version);

  std::string failures;
  for (const std::string& endpoint : settings_.endpoints) {
    HttpRequest request;
    request.url = substituteTemplateVariables(endpoint, values);
    request.headers = withDefaultAccept(options.headers, "application/json");
    request.timeout = options.timeout;
    request.proxy = options.proxy;
    request.caFile = settings_.caFile;
    request.cancel = &cancel_;
    request.maxBytes = kMaxManifestBytes;
    const auto response = httpGet(request);
    // Reasons are collected rather than returned, and reach the caller only if no endpoint settles
    // the check; two of them read "a; b".
    if (!response) {
      failures += (failures.empty() ? "" : "; ") + response.error().message;
      continue;
    }
    // 204 is a success without a body: there is no update, and the remaining endpoints are not
    // asked.
    if (response->status == 204) return std::optional<Update>{};
    if (response->status < 200 || response->status > 299) {
      failures += (failures.empty() ? "" : "; ") + request.url + " answered with status " +
                  std::to_string(response->status);
      continue;
    }
    // A manifest that cannot be read ends the check: the server answered, and what it says is
    // wrong.
    if (response->tooLarge) {
      return fail("the update manifest from " + request.url + " is larger than " +
                  std::to_string(kMaxManifestBytes) + " bytes");
    }
    auto manifest = parseManifest(response->body);
    if (!manifest) return manifest.error();

    const int order = compareVersions(manifest->version, *current);
    // An equal version is never an update, even when downgrades are allowed. With 1.2.0 running, a
    // manifest for 1.3.0 gives a positive order and passes; 1.1.0 gives a negative one and passes
    // only with allowDowngrades; 1.2.0 gives zero and stops here.
    if (order <= 0 && !(options.allowDowngrades && order != 0)) return std::optional<Update>{};

    // A target given by the caller replaces the whole key list, so the fallback from
    // target-arch-kind to target-arch is gone. The endpoint's variables still come from program_.
    const std::vector<std::string> keys =
        options.target ? std::vector<std::string>{*options.target}
                       : platformKeys(program_.target, program_.arch, program_.bundleType);
    auto entry = selectPlatform(*manifest, keys);
    if (!entry) return entry.error();

    Update update;
    update.currentVersion = program_.version;
    update.version = manifest->versionText;
    update.date = manifest->pubDate;
    update.body = manifest->notes;
    update.rawJson = manifest->raw;
    {
      // Taking the number and storing the entry under one lock keeps handles unique. A release
      // offered twice gets two entries.
      std::lock_guard lock(stateMutex_);
      update.rid = nextRid_++;
      pending_.emplace(update.rid, Pending{manifest->versionText, std::move(*entry), std::nullopt});
    }
    return std::optional<Update>{std::move(update)};
  }
  return fail("no update endpoint answered: " + failures);
}

// Returns a copy, so the lock is released before a slow download or install begins.
Result<UpdateFacility::Pending> UpdateFacility::pending(std::int64_t rid) const {
  std::lock_guard lock(stateMutex_);
  const auto it = pending_.find(rid);
  if (it == pending_.end()) return fail("no update is known by the handle " + std::to_string(rid));
  return it->second;
}

// An empty path stands for failure, which the callers test; the error_code overload keeps
// temp_directory_path() from throwing.
std::filesystem::path UpdateFacility::temporaryBase() const {
  if (!temporaryDirectory_.empty()) return temporaryDirectory_;
  std::error_code error;
  auto directory = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path() : directory;
}

// The result carries the folder object along with the installer, whose file lies inside that
// folder. A failure at any step leaves pending_ untouched.
Result<UpdateFacility::Verified> UpdateFacility::fetchVerified(const Pending& update,
                                                               const DownloadOptions& options) {
  const auto base = temporaryBase();
  if (base.empty()) return fail("no temporary folder for the update");
  // The download goes to a file in a folder nobody else may enter, so that it can be neither
  // read nor swapped between its check and its start, and never has to fit in memory.
  auto folder = PrivateFolder::create(base);
  if (!folder) return folder.error();
  const auto download = (*folder)->path() / "download";
  auto out = FileWriter::create(download);
  if (!out) return out.error();

  HttpRequest request;
  request.url = update.entry.url;
  request.headers = withDefaultAccept(options.headers, "application/octet-stream");
  request.timeout = options.timeout;
  request.caFile = settings_.caFile;
  request.onEvent = options.onEvent;
  request.cancel = &cancel_;
  request.maxBytes = settings_.maxInstallerBytes;
  // The body goes to the file piece by piece. The lambda holds out by reference, so out has to
  // stay alive until httpGet() returns.
  request.sink = [&out](std::string_view piece) { return out->write(piece); };
  auto response = httpGet(request);
  if (!response) return response.error();
  if (response->status < 200 || response->status > 299) {
    return fail("the update download answered with status " + std::to_string(response->status));
  }
  if (response->tooLarge) {
    return fail("the update download is larger than " +
                std::to_string(settings_.maxInstallerBytes) + " bytes, the most accepted");
  }
  // Closed before verification, which reads the file by its path and must find all the bytes
  // written.
  if (auto closed = out->close(); !closed) return closed.error();
  // Nothing of the download is looked into before its signature holds.
  if (auto verified =
          verifyReleaseFile(download, update.entry.signature, settings_.pubkey, update.version);
      !verified) {
    return verified.error();
  }
  // The size limit applies a second time, because a small ZIP archive can unpack to a much larger
  // installer.
  auto installer = findInstaller(download, (*folder)->path(), settings_.maxInstallerBytes);
  if (!installer) return installer.error();
  return Verified{std::move(*folder), std::move(*installer)};
}

// No lock is held during the transfer, so the entry is looked up again afterwards. at() relies on
// entries not being erased in between; a repeated download replaces the earlier result.
Result<void> UpdateFacility::download(std::int64_t rid, const DownloadOptions& options) {
  auto update = pending(rid);
  if (!update) return update.error();
  auto verified = fetchVerified(*update, options);
  if (!verified) return verified.error();
  std::lock_guard lock(stateMutex_);
  pending_.at(rid).verified = std::move(*verified);
  return {};
}

// Needs an earlier download() for the same rid; downloadAndInstall() stores nothing in pending_
// that could be used here.
Result<void> UpdateFacility::install(std::int64_t rid, const InstallOptions& options) {
  auto update = pending(rid);
  if (!update) return update.error();
  if (!update->verified) return fail("the update has not been downloaded");
  return handOver(update->verified->installer, options);
}

// The verified files belong to this call alone, so trying again after a failed start means
// downloading again.
Result<void> UpdateFacility::downloadAndInstall(std::int64_t rid, const DownloadOptions& download,
                                                const InstallOptions& install) {
  auto update = pending(rid);
  if (!update) return update.error();
  auto verified = fetchVerified(*update, download);
  if (!verified) return verified.error();
  return handOver(verified->installer, install);
}

// Starts a copy that has the extension of its kind, since the downloaded file itself is just named
// "download".
Result<void> UpdateFacility::handOver(const Installer& installer, const InstallOptions& options) {
  const std::filesystem::path directory = temporaryBase();
  if (directory.empty()) return fail("no temporary folder for the installer");
  auto path = writeTemporaryInstaller(installer, directory);
  if (!path) return path.error();

  InstallerLaunch launch{installer.kind,  path->string(), settings_.installMode,
                         options.restart, program_.args,  settings_.installerArgs,
                         std::nullopt};
  // getenv() gives null for an unset variable, and a std::string must not be built from null;
  // systemRoot then stays without a value.
  if (const char* systemRoot = std::getenv("SYSTEMROOT"); systemRoot != nullptr)
    launch.systemRoot = systemRoot;
  // The Windows launcher ends the process on success, so there the lines below run only after a
  // failure. The copy is then removed, and an error in doing so is ignored so that the caller gets
  // the launcher's own.
  auto started = launcher_->start(buildInstallerCommand(launch));
  if (!started) {
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
  }
  return started;
}

namespace {

// Here and in the readers below, except ridArg(), a missing key and null both mean the default.
// One value of the wrong type refuses all the headers.
Result<Headers> headersArg(const json& args) {
  Headers headers;
  const auto it = args.find("headers");
  if (it == args.end() || it->is_null()) return headers;
  if (!it->is_object()) return fail("invalid argument headers: expected an object of texts");
  for (const auto& [name, value] : it->items()) {
    if (!value.is_string())
      return fail("invalid argument headers: the value of " + name + " is not a text");
    headers.emplace_back(name, value.get<std::string>());
  }
  return headers;
}

Result<std::optional<std::chrono::milliseconds>> timeoutArg(const json& args) {
  const auto it = args.find("timeout");
  if (it == args.end() || it->is_null()) return std::optional<std::chrono::milliseconds>{};
  // The JSON library keeps parsed non-negative integers as unsigned, while a number built in code
  // may be signed, so both forms are accepted. 1500 and 0 pass; -1, 1.5 and the text "1500" are
  // refused.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
    return fail("invalid argument timeout: expected milliseconds");
  }
  return std::optional<std::chrono::milliseconds>{
      std::chrono::milliseconds(it->get<std::int64_t>())};
}

Result<std::optional<std::string>> textArg(const json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("invalid argument ") + name + ": expected a text");
  return std::optional<std::string>{it->get<std::string>()};
}

Result<bool> flagArg(const json& args, const char* name, bool fallback) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_boolean())
    return fail(std::string("invalid argument ") + name + ": expected true or false");
  return it->get<bool>();
}

// A handle has no default, so null is refused like a missing key.
Result<std::int64_t> ridArg(const json& args) {
  const auto it = args.find("rid");
  if (it == args.end() || !it->is_number_integer())
    return fail("invalid argument rid: expected an update handle");
  return it->get<std::int64_t>();
}

Result<DownloadOptions> downloadArgs(const json& args) {
  DownloadOptions options;
  auto headers = headersArg(args);
  if (!headers) return headers.error();
  auto timeout = timeoutArg(args);
  if (!timeout) return timeout.error();
  options.headers = std::move(*headers);
  options.timeout = *timeout;
  return options;
}

// Success has no value to report and becomes JSON null; a failure stays an error.
Result<Json> nullOr(const Result<void>& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

}  // namespace

// The arguments an operation uses are all read before it starts, so a bad restart flag is reported
// before a download and not after it.
Result<Json> UpdateFacility::callNow(const std::string& operation, const json& given) {
  // Null counts as an empty object, so a check can be asked for without arguments.
  const json args = given.is_null() ? json::object() : given;
  if (!args.is_object()) return fail("invalid arguments for " + operation + ": expected an object");

  // Tested before the rid is read, so an unknown operation is reported as such and not as a
  // missing handle. The last return can then rely on download_and_install being the only one left.
  if (operation != "check" && operation != "download" && operation != "install" &&
      operation != "download_and_install") {
    return fail("the updater has no operation " + operation);
  }
  if (operation == "check") {
    CheckOptions options;
    auto headers = headersArg(args);
    if (!headers) return headers.error();
    auto timeout = timeoutArg(args);
    if (!timeout) return timeout.error();
    auto proxy = textArg(args, "proxy");
    if (!proxy) return proxy.error();
    auto target = textArg(args, "target");
    if (!target) return target.error();
    auto downgrades = flagArg(args, "allowDowngrades", false);
    if (!downgrades) return downgrades.error();
    options.headers = std::move(*headers);
    options.timeout = *timeout;
    options.proxy = std::move(*proxy);
    options.target = std::move(*target);
    options.allowDowngrades = *downgrades;
    auto update = check(options);
    if (!update) return update.error();
    return *update ? toJson(**update) : Json(nullptr);
  }

  auto rid = ridArg(args);
  if (!rid) return rid.error();
  if (operation == "install") {
    auto restart = flagArg(args, "restart", true);
    if (!restart) return restart.error();
    return nullOr(install(*rid, InstallOptions{*restart}));
  }
  auto options = downloadArgs(args);
  if (!options) return options.error();
  if (operation == "download") return nullOr(download(*rid, *options));
  auto restart = flagArg(args, "restart", true);
  if (!restart) return restart.error();
  return nullOr(downloadAndInstall(*rid, *options, InstallOptions{*restart}));
}

// Returns without waiting for the job; the answer arrives later on the worker thread. Once
// stopping_ is set the job is dropped and done is never called.
void UpdateFacility::call(const std::string& operation, json args, Completion done) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    queue_.push_back(Job{operation, std::move(args), std::move(done)});
  }
  queueReady_.notify_one();
}

void UpdateFacility::work() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(queueMutex_);
      // The predicate covers spurious wake-ups and jobs queued before the wait began. Stopping
      // wins over jobs still in the queue.
      queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      // Moved out so that the lock is free while the job runs; otherwise call() would block for
      // the length of a download.
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    auto result = callNow(job.operation, job.args);
    // Whoever owns the facility is going away: nobody is left to hear the answer.
    if (cancel_) break;
    // Runs without queueMutex_, so a completion may queue another job. The next job starts only
    // after it returns.
    job.done(std::move(result));
  }
}

}  // namespace kezo::update
