// The update facility against a local HTTPS server whose certificate comes from a certificate
// authority made for the test, with releases signed by the minisign tool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "kezo/update/facility.h"
#include "test_tools.h"

// Passed to posix_spawn so that the server process gets the same environment as the test.
extern char** environ;

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

using namespace kezo::update::testing;
using nlohmann::json;
using ::testing::HasSubstr;

// A python HTTPS server on 127.0.0.1, stopped when this goes.
class TestServer {
 public:
  // Starts the script with its standard output on a pipe and waits for the first line, which holds
  // the port the server listens on. When the constructor returns, url() can be used at once, with
  // no sleeping or polling in the tests.
  TestServer(const std::filesystem::path& root, const std::filesystem::path& cert,
             const std::filesystem::path& key) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // These strings must outlive the spawn call, because argv holds bare pointers into them.
    // posix_spawn asks for non-const pointers, hence the casts.
    const std::string python = KEZO_PYTHON3, script = KEZO_TEST_SERVER;
    const std::string r = root.string(), c = cert.string(), k = key.string();
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                    const_cast<char*>(r.c_str()),      const_cast<char*>(c.c_str()),
                    const_cast<char*>(k.c_str()),      nullptr};
    const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go. While it stays open, a server that exits
    // without printing a port would leave the read loop below waiting forever instead of seeing
    // the end of the stream.
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start the test server");
    }
    std::string line;
    char c1 = 0;
    while (read(out[0], &c1, 1) == 1 && c1 != '\n') line += c1;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    // atoi gives 0 for an empty or non-numeric line, so a script that died early ends up here.
    if (port_ <= 0) throw std::runtime_error("the test server did not start");
  }
  ~TestServer() {
    kill(pid_, SIGTERM);
    // Waiting collects the process and makes sure it is gone before the folder it serves from is
    // deleted.
    waitpid(pid_, nullptr, 0);
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// One recorded start. The bytes are copied at that moment because the installer file may be
// removed before the test looks at it.
struct Launch {
  InstallerCommand command;
  std::string installerBytes;  // what the started file held at that moment
};

// Replaces the real launcher: it notes the command, reads the installer file and returns a result
// chosen by the test. The list is shared with the fixture because the facility owns the launcher,
// and the record has to remain readable after the facility is gone.
class RecordingLauncher final : public InstallerLauncher {
 public:
  RecordingLauncher(std::shared_ptr<std::vector<Launch>> calls, Result<void> result)
      : calls_(std::move(calls)), result_(std::move(result)) {}
  Result<void> start(const InstallerCommand& command) override {
    // In /i "/t/a.msi" /passive the path begins at index 4 and ".msi" is found at 8. The length is
    // 8 + 4 - 4 = 8, which is exactly /t/a.msi without its quotes.
    const bool msi = command.program.ends_with("msiexec.exe");
    // For a package, the file started is the quoted path after "/i ".
    const std::string started =
        msi ? command.parameters.substr(4, command.parameters.find(".msi\"") + 4 - 4)
            : command.program;
    // Recorded before the result is returned, so a start that is made to fail is counted too.
    calls_->push_back({command, readFile(started)});
    return result_;
  }

 private:
  std::shared_ptr<std::vector<Launch>> calls_;
  Result<void> result_;
};

// Shares one certificate authority, one HTTPS server and two signing keys across the suite through
// static pointers. Each test gets an emptied web folder, its own launch record and its own install
// folder. A typical test publishes a release, builds a facility that believes it runs version
// 1.0.0 on Windows, and then looks at the result, the request log, the launches and what is left
// on disk.
class UpdateFacilityE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new TempDir();
    const auto& d = pki_->path();
    const auto q = [&](const std::string& name) { return shellQuote((d / name).string()); };
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    // Stops the suite at the first failed openssl command; otherwise the tests would fail later
    // with TLS errors that hide the cause.
    const auto ok = [](int status) {
      if (status != 0) throw std::runtime_error("openssl failed");
    };
    // The authority signs itself. The CA flag and the keyCertSign usage are what allow it to sign
    // the server certificates below.
    ok(run("openssl req -x509" + ec + " -keyout " + q("ca.key") + " -out " + q("ca.pem") +
           " -days 2 -subj '/CN=Kezo Update Test CA' -addext basicConstraints=critical,CA:TRUE"
           " -addext keyUsage=critical,keyCertSign"));
    // Makes a key and a signing request, then has the test authority sign it. The alternative name
    // goes through the .ext file at signing time, because openssl x509 does not copy extensions
    // from a request by default.
    const auto issue = [&](const std::string& name, const std::string& altName) {
      writeFile(d / (name + ".ext"), "subjectAltName=" + altName + "\n");
      ok(run("openssl req" + ec + " -keyout " + q(name + ".key") + " -out " + q(name + ".csr") +
             " -subj /CN=kezo-update-test"));
      ok(run("openssl x509 -req -in " + q(name + ".csr") + " -CA " + q("ca.pem") + " -CAkey " +
             q("ca.key") + " -CAcreateserial -days 2 -out " + q(name + ".pem") + " -extfile " +
             q(name + ".ext")));
    };
    issue("good", "IP:127.0.0.1");
    // Signed by the same authority, so a connection to it can fail on the name and not on the
    // chain.
    issue("elsewhere", "DNS:updates.example.org");
    // The right address, but from an authority nobody trusts.
    ok(run("openssl req -x509" + ec + " -keyout " + q("rogue.key") + " -out " + q("rogue.pem") +
           " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"));

    std::filesystem::create_directories(d / "www");
    good_ = new TestServer(d / "www", d / "good.pem", d / "good.key");

    // facility() is given the public key of release_; other_ makes signatures that are well formed
    // but come from the wrong key.
    release_ = new SigningKey(makeSigningKey(d, "release"));
    other_ = new SigningKey(makeSigningKey(d, "other"));
  }
  static void TearDownTestSuite() {
    // The server is stopped before its folder and certificates are deleted with pki_.
    delete good_;
    delete other_;
    delete release_;
    delete pki_;
  }

  void SetUp() override {
    const auto www = pki_->path() / "www";
    // Removes the request log and the .status, .location and .encoding files along with the pages,
    // so nothing from an earlier test changes the answers or the counts.
    std::filesystem::remove_all(www);
    std::filesystem::create_directories(www / "updates");
    std::filesystem::create_directories(www / "files");
  }

  static std::filesystem::path www() { return pki_->path() / "www"; }
  // Stores the body under www(), and a status other than 200 in a file beside it named
  // PATH.status. The leading slash is cut because joining an absolute path would replace www()
  // altogether. Serving with status 200 does not remove a .status file written earlier.
  static void serve(const std::string& path, std::string_view body, int status = 200) {
    std::filesystem::create_directories((www() / path.substr(1)).parent_path());
    writeFile(www() / path.substr(1), body);
    if (status != 200) writeFile(www() / (path.substr(1) + ".status"), std::to_string(status));
  }
  // Sets a status without writing a body; a body already served at that path stays in place.
  static void answer(const std::string& path, int status) {
    std::filesystem::create_directories((www() / path.substr(1)).parent_path());
    writeFile(www() / (path.substr(1) + ".status"), std::to_string(status));
  }
  // "PATH\tACCEPT" per request, in order.
  static std::vector<std::string> requests() {
    std::vector<std::string> lines;
    // No log file means that no request has been recorded yet.
    if (!std::filesystem::exists(www() / "requests.log")) return lines;
    std::istringstream in(readFile(www() / "requests.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A signed release of `installer` served at /files/NAME, with its manifest at
  // /updates/latest.json.
  static void publish(const std::string& version, const std::string& installer,
                      const std::string& name, const std::string& signature) {
    serve("/files/" + name, installer);
    publishManifest(version, name, signature);
  }
  // The manifest alone, for an installer already served at /files/NAME.
  static void publishManifest(const std::string& version, const std::string& name,
                              const std::string& signature) {
    // The ordered JSON type keeps the keys as written here, which OfferCarriesTheManifest relies
    // on when it compares the raw text. The platform key joins the target, architecture and bundle
    // type that facility() reports.
    serve("/updates/latest.json",
          nlohmann::ordered_json{
              {"version", version},
              {"notes", "Faster parsing."},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms",
               {{"windows-x86_64-nsis",
                 {{"url", good_->url("/files/" + name)}, {"signature", signature}}}}}}
              .dump());
  }
  // The version is part of the text signed with the file, so a valid signature for 1.0.0 can be
  // told apart from one for 1.0.1.
  static std::string signRelease(const std::string& bytes, const std::string& version) {
    return sign(*release_, bytes,
                "timestamp:1765000000\tversion:" + version + "\tfile:kezo-rezov-setup.zip");
  }

  // Static because facility() uses it as a default argument, where no object is available.
  static std::string testAuthority() { return (pki_->path() / "ca.pem").string(); }

  // `caFile` nullopt: the system's authorities.
  std::unique_ptr<UpdateFacility> facility(std::vector<std::string> endpoints = {},
                                           std::optional<std::string> caFile = testAuthority(),
                                           Result<void> launchResult = Result<void>()) {
    // Builds a new facility on each call, so offers and downloads of an earlier one are not
    // carried over. The launch record and the install folder belong to the test and are shared
    // between them.
    UpdateSettings settings;
    settings.endpoints = endpoints.empty()
                             ? std::vector<std::string>{good_->url("/updates/latest.json")}
                             : endpoints;
    settings.pubkey = release_->publicKeySetting;
    settings.caFile = caFile;
    // The second argument contains a space so that tests can see whether it is quoted on its way
    // to the installer.
    RunningProgram program{"1.0.0", "windows", "x86_64", "nsis", {"--demo", "C:/logs dir"}};
    return std::make_unique<UpdateFacility>(
        settings, program, std::make_unique<RecordingLauncher>(launches_, launchResult),
        installDir_.path());
  }

  // Lists the top level of the install folder, folders included, so even an empty download folder
  // left behind makes the result non-empty.
  std::vector<std::filesystem::path> writtenInstallers() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(installDir_.path()))
      files.push_back(entry.path());
    return files;
  }

  static TempDir* pki_;
  static TestServer* good_;
  static SigningKey* release_;
  static SigningKey* other_;
  // A new fixture object is made for each test, so the record starts empty.
  std::shared_ptr<std::vector<Launch>> launches_ = std::make_shared<std::vector<Launch>>();
  TempDir installDir_;
};
TempDir* UpdateFacilityE2E::pki_ = nullptr;
TestServer* UpdateFacilityE2E::good_ = nullptr;
SigningKey* UpdateFacilityE2E::release_ = nullptr;
SigningKey* UpdateFacilityE2E::other_ = nullptr;

TEST_F(UpdateFacilityE2E, OffersOnlyStrictlyNewerVersions) {
  // The running version is 1.0.0. 1.0.1-beta is offered because its numbers are already higher,
  // and 1.0.0-beta is not because a pre-release ranks below its release. 1.0.0+build.2 is offered
  // because compareVersions uses build data as the last tie-break.
  const struct {
    const char* version;
    bool offered;
  } cases[] = {{"1.0.0", false}, {"1.0.1", true}, {"1.0.1-beta", true},   {"1.0.0-beta", false},
               {"0.9.9", false}, {"2.0.0", true}, {"1.0.0+build.2", true}};
  for (const auto& c : cases) {
    publish(c.version, fakeSetupExe(), "setup.exe", signRelease(fakeSetupExe(), c.version));
    const auto update = facility()->check();
    // The outer result says whether the check worked, the inner optional whether there is an
    // offer. An older version has to be a successful check with an empty optional, not an error.
    ASSERT_TRUE(update) << c.version << ": " << update.error().message;
    EXPECT_EQ(update->has_value(), c.offered) << c.version;
  }
}

TEST_F(UpdateFacilityE2E, OfferCarriesTheManifest) {
  publish("1.0.1", fakeSetupExe(), "setup.exe", signRelease(fakeSetupExe(), "1.0.1"));
  const auto update = facility()->check();
  ASSERT_TRUE(update) << update.error().message;
  ASSERT_TRUE(*update);
  const Update& u = **update;
  EXPECT_EQ(u.currentVersion, "1.0.0");
  EXPECT_EQ(u.version, "1.0.1");
  EXPECT_EQ(u.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(u.body, "Faster parsing.");
  EXPECT_EQ(u.rawJson.dump(), readFile(www() / "updates/latest.json"));  // keys in the order served
  // One request, with the Accept value used when the page gives none of its own.
  EXPECT_THAT(requests(), ::testing::ElementsAre("/updates/latest.json\tapplication/json"));
}

TEST_F(UpdateFacilityE2E, NoContentMeansNoUpdate) {
  // Status 204 is a proper answer that means "nothing new", unlike the error statuses that make an
  // endpoint count as failed.
  answer("/updates/latest.json", 204);
  const auto update = facility()->check();
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_FALSE(update->has_value());
}

TEST_F(UpdateFacilityE2E, UnusableManifestsFailTheCheck) {
  // A usable platform entry, so that in the last manifest the date is the one thing that can cause
  // the failure.
  const std::string platforms =
      R"("platforms":{"windows-x86_64-nsis":{"url":"https://h/s.exe","signature":"YQ=="}})";
  // In turn: text that is not JSON, no entry for the running platform, an address without a
  // signature, and a date in the wrong form.
  for (
      const std::string& manifest : std::vector<std::string>{
          "not json",
          R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://h/s","signature":"YQ=="}}})",
          R"({"version":"1.0.1","url":"https://h/s.exe"})",
          R"({"version":"1.0.1","pub_date":"1 Dec 2026",)" + platforms + "}",
      }) {
    serve("/updates/latest.json", manifest);
    EXPECT_FALSE(facility()->check()) << manifest;
  }
}

TEST_F(UpdateFacilityE2E, FailedEndpointsAreSkippedInOrder) {
  publish("1.0.1", fakeSetupExe(), "setup.exe", signRelease(fakeSetupExe(), "1.0.1"));
  answer("/broken/latest.json", 500);
  answer("/moved/latest.json", 301);  // no Location: not followed, just not a manifest
  // The first address is on a port where the test server does not listen, so it leaves no line in
  // the log. The other four must appear there in the order given, ending with the one that
  // answers.
  const auto update =
      facility({"https://127.0.0.1:1/updates/latest.json", good_->url("/broken/latest.json"),
                good_->url("/moved/latest.json"), good_->url("/missing/latest.json"),
                good_->url("/updates/latest.json")})
          ->check();
  ASSERT_TRUE(update) << update.error().message;
  ASSERT_TRUE(*update);
  EXPECT_THAT(requests(), ::testing::ElementsAre(HasSubstr("/broken/"), HasSubstr("/moved/"),
                                                 HasSubstr("/missing/"), HasSubstr("/updates/")));

  // With no endpoint left, the message has to report both failures, not just the last one.
  const auto none =
      facility({good_->url("/broken/latest.json"), good_->url("/missing/latest.json")})->check();
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message, HasSubstr("status 500"));
  EXPECT_THAT(none.error().message, HasSubstr("status 404"));
}

TEST_F(UpdateFacilityE2E, RedirectsAreFollowedOnlyToHttps) {
  publish("1.0.1", fakeSetupExe(), "setup.exe", signRelease(fakeSetupExe(), "1.0.1"));
  // Status 302 comes from the .status file, and the target address from a .location file beside
  // it.
  const auto redirect = [](const std::string& from, const std::string& to) {
    answer(from, 302);
    writeFile(www() / (from.substr(1) + ".location"), to);
  };
  redirect("/secure/latest.json", good_->url("/updates/latest.json"));
  // The expected message is about the protocol, which shows that the redirect was refused for
  // being plain HTTP and not because the connection failed.
  redirect("/plain/latest.json", "http://127.0.0.1:9/updates/latest.json");

  const auto followed = facility({good_->url("/secure/latest.json")})->check();
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_TRUE(followed->has_value());

  const auto refused = facility({good_->url("/plain/latest.json")})->check();
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("Protocol \"http\" not supported"));
}

TEST_F(UpdateFacilityE2E, TemplateVariablesAndThePagesAcceptHeaderReachTheServer) {
  answer("/updates/latest.json", 204);
  CheckOptions options;
  // The name is in lower case on purpose: the logged Accept value must still be the page's and not
  // the default one. The log holds the path and the Accept value, so the second header is not
  // checked here.
  options.headers = {{"accept", "application/vnd.kezo+json"}, {"X-Kezo", "1"}};
  // Mixes plain and percent-encoded braces in one address. Both forms are replaced, giving
  // p=windows-x86_64-nsis, and the query reaches the server otherwise unchanged.
  const auto update =
      facility(
          {good_->url(
              "/updates/"
              "latest.json?v={{current_version}}&p=%7B%7Btarget%7D%7D-{{arch}}-{{bundle_type}}")})
          ->check(options);
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_THAT(requests(),
              ::testing::ElementsAre(
                  "/updates/latest.json?v=1.0.0&p=windows-x86_64-nsis\tapplication/vnd.kezo+json"));
}

TEST_F(UpdateFacilityE2E, RefusesServersItCannotTrustAndPlainHttp) {
  serve("/updates/latest.json",
        R"({"version":"1.0.1","url":"https://h/s.exe","signature":"YQ=="})");
  const auto& d = pki_->path();
  // Both extra servers use the same web folder as good_ and differ from it in their certificates.
  const TestServer elsewhere(www(), d / "elsewhere.pem", d / "elsewhere.key");
  const TestServer rogue(www(), d / "rogue.pem", d / "rogue.key");
  // Each case breaks one condition: an unknown issuer, a certificate for another name, the good
  // server seen with the system's authorities, and an address without TLS. The expected words keep
  // a case from passing for the wrong reason.
  const struct {
    const char* name;
    std::string endpoint;
    std::optional<std::string> caFile;
    const char* why;
  } cases[] = {
      {"certificate from an unknown authority", rogue.url("/updates/latest.json"), testAuthority(),
       "certificate"},
      {"certificate for another host name", elsewhere.url("/updates/latest.json"), testAuthority(),
       "subject name"},
      {"test authority not trusted", good_->url("/updates/latest.json"), std::nullopt,
       "certificate"},
      {"plain http", "http://127.0.0.1:9/updates/latest.json", testAuthority(), "not HTTPS"},
  };
  for (const auto& c : cases) {
    const auto update = facility({c.endpoint}, c.caFile)->check();
    ASSERT_FALSE(update) << c.name;
    EXPECT_THAT(update.error().message, HasSubstr(c.why)) << c.name;
  }
  // The refusal must come before any request is sent, not after the manifest has been read.
  EXPECT_TRUE(requests().empty());
}

TEST_F(UpdateFacilityE2E, InstallsTheSetupFromASignedZip) {
  // The archive also holds a file that is not an installer, and the setup's name contains spaces,
  // so the right entry has to be picked out.
  const std::string zip =
      makeZip({{"README.txt", "hi"}, {"Kezo Rezov_1.0.1_x64-setup.exe", fakeSetupExe()}});
  publish("1.0.1", zip, "kezo-rezov-setup.zip", signRelease(zip, "1.0.1"));
  auto updater = facility();
  const auto update = updater->check();
  ASSERT_TRUE(update && *update);

  const auto installed = updater->downloadAndInstall((*update)->rid);
  ASSERT_TRUE(installed) << installed.error().message;
  ASSERT_EQ(launches_->size(), 1u);
  const Launch& launch = launches_->front();
  // The program must lie directly in the install folder and keep its .exe ending.
  EXPECT_EQ(std::filesystem::path(launch.command.program).parent_path(), installDir_.path());
  EXPECT_EQ(std::filesystem::path(launch.command.program).extension(), ".exe");
  // The running program's own arguments follow /ARGS. The one with a space is quoted and the plain
  // one is left as it is.
  EXPECT_EQ(launch.command.parameters, "/P /UPDATE /R /ARGS --demo \"C:/logs dir\"");
  // The started file holds the unpacked setup, not the downloaded archive.
  EXPECT_EQ(launch.installerBytes, fakeSetupExe());
  EXPECT_EQ(requests().back(), "/files/kezo-rezov-setup.zip\tapplication/octet-stream");
}

TEST_F(UpdateFacilityE2E, InstallsAnInstallerPackageThroughMsiexec) {
  publish("1.0.1", fakeMsi(), "kezo.msi", signRelease(fakeMsi(), "1.0.1"));
  auto updater = facility();
  const auto update = updater->check();
  ASSERT_TRUE(update && *update);
  std::vector<DownloadEvent> events;
  DownloadOptions options;
  options.onEvent = [&](const DownloadEvent& event) { events.push_back(event); };
  // Downloading and installing are separate calls here, so the test can show that a download by
  // itself starts nothing.
  ASSERT_TRUE(updater->download((*update)->rid, options));
  EXPECT_TRUE(launches_->empty());
  // At least Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().contentLength, fakeMsi().size());
  std::uint64_t received = 0;
  // Skips the first and last events; those in between must be progress, and their lengths must add
  // up to the whole file.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
    received += events[i].chunkLength;
  }
  EXPECT_EQ(received, fakeMsi().size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  const auto installed = updater->install((*update)->rid, InstallOptions{false});
  ASSERT_TRUE(installed) << installed.error().message;
  ASSERT_EQ(launches_->size(), 1u);
  EXPECT_THAT(launches_->front().command.program, HasSubstr("msiexec.exe"));
  EXPECT_THAT(launches_->front().command.parameters,
              ::testing::StartsWith("/i \"" + installDir_.path().string()));
  // Together with the prefix checked above, this fixes both ends of the command and leaves the
  // generated file name in the middle open.
  EXPECT_THAT(launches_->front().command.parameters,
              ::testing::EndsWith(".msi\" /passive /promptrestart"));
  EXPECT_EQ(launches_->front().installerBytes, fakeMsi());
}

TEST_F(UpdateFacilityE2E, NothingIsStartedUnlessTheReleaseIsProven) {
  const std::string setup = fakeSetupExe();
  // The manifest is acceptable in every case, so check() makes an offer and the refusal has to
  // come from the download. The fifth case has a valid signature over something that is not an
  // installer, which shows that a signature alone is not enough.
  const struct {
    const char* name;
    std::string served;
    std::string signature;
    int status;
  } cases[] = {
      {"signed with another key", setup, sign(*other_, setup, "version:1.0.1"), 200},
      {"installer changed after signing", setup + "virus", signRelease(setup, "1.0.1"), 200},
      {"signed for another version", setup, signRelease(setup, "1.0.0"), 200},
      {"signature not base64", setup, "this is not a signature", 200},
      {"signed, but no installer", "#!/bin/sh\necho hi\n",
       signRelease("#!/bin/sh\necho hi\n", "1.0.1"), 200},
      {"download fails", setup, signRelease(setup, "1.0.1"), 404},
  };
  for (const auto& c : cases) {
    publish("1.0.1", c.served, "setup.exe", c.signature);
    // This case stands last because the .status file it writes is not removed, and the next
    // release served at the same path would also be answered with 404.
    if (c.status != 200) answer("/files/setup.exe", c.status);
    auto updater = facility();
    const auto update = updater->check();
    ASSERT_TRUE(update && *update) << c.name;
    // The three calls are tried on the same offer: the combined one, the download alone, and an
    // install that has no accepted download to use.
    EXPECT_FALSE(updater->downloadAndInstall((*update)->rid)) << c.name;
    EXPECT_FALSE(updater->download((*update)->rid)) << c.name;
    EXPECT_FALSE(updater->install((*update)->rid)) << c.name;
  }
  // Checked after the loop, so one launch or one leftover file from any case fails the test.
  EXPECT_TRUE(launches_->empty());
  EXPECT_TRUE(writtenInstallers().empty());
}

TEST_F(UpdateFacilityE2E, AFailedStartIsReportedAndLeavesNoFileBehind) {
  publish("1.0.1", fakeSetupExe(), "setup.exe", signRelease(fakeSetupExe(), "1.0.1"));
  // The release is valid and the launcher is told to fail, so this error can only arise at the
  // last step. The message has to reach the caller unchanged, and the installer already written
  // must be gone.
  auto updater =
      facility({}, testAuthority(), fail("no application is associated with the installer"));
  const auto update = updater->check();
  ASSERT_TRUE(update && *update);
  const auto installed = updater->downloadAndInstall((*update)->rid);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "no application is associated with the installer");
  EXPECT_TRUE(writtenInstallers().empty());
}

TEST_F(UpdateFacilityE2E, OnLinuxVerifiesAndUnpacksThenSaysItCannotInstall) {
  const std::string zip = makeZip({{"setup.exe", fakeSetupExe()}});
  publish("1.0.1", zip, "setup.zip", signRelease(zip, "1.0.1"));
  UpdateSettings settings;
  settings.endpoints = {good_->url("/updates/latest.json")};
  settings.pubkey = release_->publicKeySetting;
  settings.caFile = (pki_->path() / "ca.pem").string();
  // Uses the platform's real launcher but claims to be a Windows program, so that the manifest's
  // platform entry matches and the work goes on as far as the start.
  UpdateFacility updater(settings, {"1.0.0", "windows", "x86_64", "nsis", {}}, platformLauncher(),
                         installDir_.path());
  const auto update = updater.check();
  ASSERT_TRUE(update && *update);
  const auto installed = updater.downloadAndInstall((*update)->rid);
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error().message, HasSubstr("only on Windows"));
  EXPECT_TRUE(writtenInstallers().empty());

  // The same offer is used again after the failed install, now with one byte added to the file.
  // The different message shows that the signature is checked before the launcher gets to refuse.
  serve("/files/setup.zip", zip + "x");  // and a forged download still fails on its signature
  EXPECT_THAT(updater.downloadAndInstall((*update)->rid).error().message,
              HasSubstr("does not match"));
}

TEST_F(UpdateFacilityE2E, PageCallsRunOnTheWorkerAndAnswerInJson) {
  publish("1.0.1", fakeSetupExe(), "setup.exe", signRelease(fakeSetupExe(), "1.0.1"));
  auto updater = facility();
  // Turns the callback interface into a blocking call. The promise carries the result together
  // with the id of the thread that answered, which must differ from the test's own thread.
  const auto callAndWait = [&](const std::string& op, json args) {
    std::promise<std::pair<Result<nlohmann::ordered_json>, std::thread::id>> answered;
    updater->call(op, std::move(args), [&](Result<nlohmann::ordered_json> result) {
      answered.set_value({std::move(result), std::this_thread::get_id()});
    });
    auto future = answered.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << op;
    auto [result, thread] = future.get();
    EXPECT_NE(thread, std::this_thread::get_id()) << op;
    return result;
  };

  // Null arguments are accepted and mean a check without options.
  const auto checked = callAndWait("check", nullptr);
  ASSERT_TRUE(checked) << checked.error().message;
  EXPECT_EQ(checked->at("version"), "1.0.1");
  EXPECT_EQ(checked->at("currentVersion"), "1.0.0");
  EXPECT_EQ(checked->at("body"), "Faster parsing.");
  EXPECT_EQ(checked->at("rawJson").at("version"), "1.0.1");

  const auto installed = callAndWait("download_and_install", {{"rid", checked->at("rid")}});
  ASSERT_TRUE(installed) << installed.error().message;
  // Success has no value to give back, so the answer is JSON null.
  EXPECT_TRUE(installed->is_null());
  EXPECT_EQ(launches_->size(), 1u);

  // Covers an unknown operation, a rid that is absent, of the wrong type or unknown, and options
  // of the wrong form. The install case uses the rid that was just installed: no download is left
  // for it, so it is refused as not downloaded.
  const struct {
    const char* op;
    json args;
    const char* why;
  } refused[] = {
      {"uninstall", json::object(), "no operation"},
      {"download_and_install", json::object(), "rid"},
      {"download_and_install", {{"rid", "1"}}, "rid"},
      {"download_and_install", {{"rid", 999}}, "999"},
      {"install", {{"rid", checked->at("rid")}}, "not been downloaded"},
      {"check", {{"headers", {{"Accept", 5}}}}, "headers"},
      {"check", {{"timeout", -1}}, "timeout"},
      {"check", json::array(), "expected an object"},
  };
  for (const auto& c : refused) {
    const auto result = callAndWait(c.op, c.args);
    ASSERT_FALSE(result) << c.op << " " << c.args;
    EXPECT_THAT(result.error().message, HasSubstr(c.why)) << c.op << " " << c.args;
  }
}

// The limits on what the server sends -------------------------------------------------------

// Resident and peak resident memory of this process in KiB, from /proc/self/status.
long memoryKib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // Matches the name with its colon, so a longer field name with the same beginning is not
    // taken. atol skips the blanks before the number and stops at the unit after it.
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  // Returned when the file or the field does not exist; resetPeakMemory counts that as not
  // measurable.
  return -1;
}

// Starts counting the peak anew from the present size; false where the kernel does not allow it,
// and under AddressSanitizer, whose quarantine keeps every freed buffer of a stream resident.
bool resetPeakMemory() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  // Without the flush the text would still sit in the stream's buffer, and good() could not show
  // that the kernel refused it.
  out.flush();
  return out.good() && memoryKib("VmHWM") > 0;
#endif
}

// A file of `size` bytes starting like a setup executable, written in pieces.
void writeLargeSetup(const std::filesystem::path& path, std::uint64_t size) {
  // The size must be at least that of fakeSetupExe(), since the remainder is computed without a
  // sign. For 3 MiB the loop writes two full blocks of 1 MiB and then a last one shortened by the
  // length of the start.
  std::ofstream out(path, std::ios::binary);
  const std::string start = fakeSetupExe();
  out << start;
  const std::string block(1 << 20, 'x');
  for (std::uint64_t left = size - start.size(); left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(piece));
    left -= piece;
  }
  // A failed write leaves the stream in its failed state, so a single test at the end covers all
  // the pieces.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TEST_F(UpdateFacilityE2E, HostileManifestsAreRefusedWithoutBeingBuilt) {
  // A valid beginning left open after the comma; two of the cases add their oversized part to it
  // and close the object.
  const std::string start = R"({"version":"1.0.1","url":"https://h/s.exe","signature":"YQ==",)";
  // Compressed: 64 MiB of zeros in a few kilobytes, sent whatever the request asked for.
  const auto bomb = www() / "bomb.gz";
  ASSERT_EQ(run("sh -c " +
                shellQuote("head -c 67108864 /dev/zero | gzip -9 > " + shellQuote(bomb.string()))),
            0);
  // Three ways for an answer to cost more than it should: nesting, compression and plain size. The
  // notes alone are 2 MiB, twice the 1048576 bytes accepted. Each expected message names the limit
  // that was hit, so a refusal by a later syntax check would not pass.
  const struct {
    const char* what;
    std::string body;
    const char* encoding;
    const char* why;
  } cases[] = {
      {"an array 100,000 deep",
       start + R"("x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", nullptr,
       "more than 64 deep"},
      {"a gzip bomb", readFile(bomb), "gzip", "content encoding \"gzip\""},
      {"2 MiB of notes", start + R"("notes":")" + std::string(2 << 20, 'n') + "\"}", nullptr,
       "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    serve("/updates/latest.json", c.body);
    if (c.encoding) writeFile(www() / "updates/latest.json.encoding", c.encoding);
    // The peak is reset after the body has been built and served, so the test's own large strings
    // count towards the starting size and not towards the growth.
    const bool measured = resetPeakMemory();
    const long before = memoryKib("VmRSS");
    const auto update = facility()->check();
    ASSERT_FALSE(update) << c.what;
    EXPECT_THAT(update.error().message, HasSubstr(c.why)) << c.what;
    if (measured) {
      // Allows 16 MiB of growth. Unpacking the 64 MiB of zeros in memory would go far past it.
      EXPECT_LT(memoryKib("VmHWM") - before, 16 * 1024) << c.what << ": KiB at the peak";
    }
    // Otherwise the next case would be sent as gzip too. Removing a file that does not exist is no
    // error.
    std::filesystem::remove(www() / "updates/latest.json.encoding");
  }
}

TEST_F(UpdateFacilityE2E, AnInstallerOverTheLimitIsRefusedAndLeavesNothing) {
  // The file is 3 MiB and correctly signed, while the limit set below is 1 MiB, so size is the one
  // reason left to refuse it.
  writeLargeSetup(www() / "files/setup.exe", 3 << 20);
  publishManifest("1.0.1", "setup.exe",
                  signFile(*release_, www() / "files/setup.exe", "version:1.0.1"));
  UpdateSettings settings;
  settings.endpoints = {good_->url("/updates/latest.json")};
  settings.pubkey = release_->publicKeySetting;
  settings.caFile = testAuthority();
  settings.maxInstallerBytes = 1 << 20;
  UpdateFacility updater(settings, {"1.0.0", "windows", "x86_64", "nsis", {}},
                         std::make_unique<RecordingLauncher>(launches_, Result<void>()),
                         installDir_.path());
  const auto update = updater.check();
  ASSERT_TRUE(update && *update);
  const auto downloaded = updater.downloadAndInstall((*update)->rid);
  ASSERT_FALSE(downloaded);
  // Compares the whole message, so the number must come from maxInstallerBytes: 1 << 20 is
  // 1048576.
  EXPECT_EQ(downloaded.error().message,
            "the update download is larger than 1048576 bytes, the most accepted");
  EXPECT_TRUE(launches_->empty());
  EXPECT_TRUE(writtenInstallers().empty());
}

TEST_F(UpdateFacilityE2E, ALargeInstallerIsStreamedToAPrivateFileNotHeldInMemory) {
  // 96 MiB is six times the growth allowed below, so holding the file in memory even once would
  // fail the test.
  constexpr std::uint64_t kSize = 96ull << 20;
  writeLargeSetup(www() / "files/setup.exe", kSize);
  publishManifest("1.0.1", "setup.exe",
                  signFile(*release_, www() / "files/setup.exe", "version:1.0.1"));
  auto updater = facility();
  const auto update = updater->check();
  ASSERT_TRUE(update && *update);

  // Taken after the check, so that memory used for the manifest is not counted as part of the
  // download.
  const bool measured = resetPeakMemory();
  const long before = memoryKib("VmRSS");
  std::filesystem::perms folderPerms{}, filePerms{};
  DownloadOptions options;
  options.onEvent = [&](const DownloadEvent& event) {
    // The permissions are read while the download is under way, because the folder and its file
    // are temporary.
    if (event.kind != DownloadEvent::Kind::Started) return;
    // While it arrives: a folder only this user may enter, a file only this user may read.
    for (const auto& entry : std::filesystem::directory_iterator(installDir_.path())) {
      // The outer level is the download's folder inside the install folder, the inner one the file
      // being written.
      folderPerms = entry.status().permissions();
      for (const auto& file : std::filesystem::directory_iterator(entry.path()))
        filePerms = file.status().permissions();
    }
  };
  const auto downloaded = updater->download((*update)->rid, options);
  ASSERT_TRUE(downloaded) << downloaded.error().message;
  // Equal to the 0700 given to mkdir in PrivateFolder::create; the file below must have 0600, the
  // default mode of FileWriter::create.
  EXPECT_EQ(folderPerms, std::filesystem::perms::owner_all);
  EXPECT_EQ(filePerms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (measured) {
    const long grown = memoryKib("VmHWM") - before;
    EXPECT_LT(grown, 16 * 1024) << "KiB more at the peak for a " << (kSize >> 20)
                                << " MiB installer";
  }
  // The download was never installed, so destroying the facility has to remove it together with
  // its folder.
  updater.reset();
  EXPECT_TRUE(writtenInstallers().empty()) << "the download outlived the facility";
}

}  // namespace
}  // namespace kezo::update
