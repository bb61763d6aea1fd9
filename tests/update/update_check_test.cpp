#include "src/update/update_check.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "host/crypto.hpp"
#include "host/http_client.hpp"
#include "host/log.hpp"
#include "src/commands/command.hpp"
#include "src/update/minisign.hpp"
#include "src/update/updater.hpp"
#include "support/commands/command_call.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

namespace fs = std::filesystem;
using quillvane::update::UpdateCheckEnv;
using quillvane::update::run_update_check;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void run(const std::string& cmd) {
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
}

// A minisign key pair made with the minisign tool, without a password.
struct KeyPair {
  KeyPair(const fs::path& dir, const std::string& name) : pub(dir / (name + ".pub")), sec(dir / (name + ".key")) {
    run("minisign -G -W -p " + pub.string() + " -s " + sec.string());
  }
  // The setting's form: base64 of the public key file.
  std::string setting() const { return host::crypto::base64(read(pub)); }
  std::string sign(const fs::path& file, bool legacy = false) const {
    auto sig = file.string() + ".minisig";
    fs::remove(sig);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + sec.string() + " -m " + file.string() +
        " -x " + sig + " -t 'quillvane release'");
    return read(sig);
  }
  fs::path pub, sec;
};

// The stand-in update service on 127.0.0.1 over HTTPS.
class UpdateServer {
 public:
  explicit UpdateServer(const qvtest::TestCertificates& certs)
      : server_(certs.server_cert.c_str(), certs.server_key.c_str()) {
    server_.Get(R"(/check/Quillvane/quillvane-app/([^/]+)/([^/]+)/([^/]+))",
                [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mu_);
                  ++checks;
                  asked_path = req.path;
                  res.status = check_status;
                  if (check_status == 200) res.set_content(manifest.dump(), "application/json");
                });
    server_.Get("/download/quillvane", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      ++downloads;
      res.set_content(release_bytes, "application/octet-stream");
    });
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port); }
  std::string endpoint() const { return base() + "/check/Quillvane/quillvane-app/{{target}}/{{arch}}/{{current_version}}"; }

  int port = 0;
  std::mutex mu_;
  int check_status = 204;
  host::Json manifest;
  std::string release_bytes;
  std::atomic<int> checks{0}, downloads{0};
  std::string asked_path;

 private:
  httplib::SSLServer server_;
  std::thread thread_;
};

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    certs = qvtest::make_test_certificates(tmp / "tls");
    setenv(host::http::kExtraCaEnv, certs.ca_cert.c_str(), 1);
    keys = std::make_unique<KeyPair>(tmp.path(), "release");
    server = std::make_unique<UpdateServer>(certs);
    config.product_name = "Quillvane";
    config.version = "0.1.31";
    config.updater.endpoints = {server->endpoint()};
    config.updater.pubkey = keys->setting();
    fs::create_directories(tmp / "bin");
    installed = tmp / "bin" / "quillvane";
    write(installed, "old program");
    fs::permissions(installed, fs::perms(0755));
  }
  void TearDown() override { unsetenv(host::http::kExtraCaEnv); }

  // Offers `bytes` as version 0.2.0 with the given signature text.
  void offer(const std::string& bytes, const std::string& signature) {
    server->check_status = 200;
    server->release_bytes = bytes;
    server->manifest = {{"version", "0.2.0"}, {"url", server->base() + "/download/quillvane"}, {"signature", signature}};
  }
  std::string signed_by(const KeyPair& k, const std::string& bytes, bool legacy = false) {
    auto f = tmp / "release.bin";
    write(f, bytes);
    return k.sign(f, legacy);
  }

  // Runs the whole check with standard output captured.
  std::string check() {
    UpdateCheckEnv env;
    env.config = &config;
    env.dialogs = &dialogs;
    env.install_path = installed;
    env.system_prefix = system_prefix;
    testing::internal::CaptureStdout();
    host::block_on(run_update_check(env));
    return testing::internal::GetCapturedStdout();
  }

  qvtest::TempDir tmp;
  qvtest::TestCertificates certs;
  std::unique_ptr<KeyPair> keys;
  std::unique_ptr<UpdateServer> server;
  host::AppConfig config;
  qvtest::FakeDialogs dialogs;
  fs::path installed;
  fs::path system_prefix;  // empty: the real /usr
};

void expect_single(qvtest::FakeDialogs& d, const std::string& title, host::MessageKind kind, const std::string& text) {
  auto shown = d.snapshot();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, title);
  EXPECT_EQ(shown[0].kind, kind);
  EXPECT_EQ(shown[0].text, text);
  EXPECT_FALSE(shown[0].question);
}

TEST_F(UpdateCheck, UnreachableServiceShowsTheErrorDialog) {
  int port = server->port;
  server.reset();  // nothing listens there any more
  config.updater.endpoints = {"https://127.0.0.1:" + std::to_string(port) + "/check/{{target}}"};
  auto out = check();
  auto shown = dialogs.snapshot();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Update Check Failed");
  EXPECT_EQ(shown[0].kind, host::MessageKind::Error);
  EXPECT_TRUE(shown[0].text.starts_with("Failed to check for updates: could not reach the update service: "))
      << shown[0].text;
  EXPECT_EQ(out, "");
}

TEST_F(UpdateCheck, NoNewerReleaseShowsTheFourLineText) {
  const std::string up_to_date = "Quillvane\nApp Version 0.1.31\n\nYou're up to date!";
  server->check_status = 204;
  check();
  expect_single(dialogs, "No Updates Available", host::MessageKind::Info, up_to_date);
  EXPECT_EQ(server->asked_path, "/check/Quillvane/quillvane-app/linux/x86_64/0.1.31");

  // A manifest naming the running version (or an older one) is no update either.
  offer("same", signed_by(*keys, "same"));
  server->manifest["version"] = "0.1.31";
  dialogs.shown.clear();
  check();
  expect_single(dialogs, "No Updates Available", host::MessageKind::Info, up_to_date);
  EXPECT_EQ(server->downloads.load(), 0);
}

TEST_F(UpdateCheck, CancelDownloadsNothing) {
  offer("new program", signed_by(*keys, "new program"));
  dialogs.answers = {false};
  auto out = check();
  auto shown = dialogs.snapshot();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Update Available");
  EXPECT_TRUE(shown[0].question);
  EXPECT_EQ(shown[0].kind, host::MessageKind::Info);
  EXPECT_EQ(shown[0].text, "A new app version 0.2.0 is available. Would you like to update now?");
  EXPECT_EQ(shown[0].ok_label, "OK");
  EXPECT_EQ(shown[0].cancel_label, "Cancel");
  EXPECT_EQ(server->downloads.load(), 0);
  EXPECT_EQ(read(installed), "old program");
  EXPECT_EQ(out, "");
}

TEST_F(UpdateCheck, GoodSignatureInstallsAndPrintsTheLine) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed signature" : "prehashed ED signature");
    std::string bytes = std::string("new program ") + (legacy ? "l" : "p") + std::string(100000, '\x01');
    offer(bytes, signed_by(*keys, bytes, legacy));
    dialogs.shown.clear();
    dialogs.answers = {true};
    auto out = check();
    EXPECT_EQ(out, "Update download finished\n");
    EXPECT_EQ(read(installed), bytes);
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(dialogs.snapshot().size(), 1u);  // only the question: no dialog after installing
  }
  // No temporary file is left beside the executable.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "bin"), {}), 1);
}

TEST_F(UpdateCheck, BadSignatureDownloadsButInstallsNothing) {
  KeyPair other(tmp.path(), "other");
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
  } cases[] = {
      {"signed by another key", "new program", signed_by(other, "new program")},
      {"bytes changed after signing", "new program!", signed_by(*keys, "new program")},
      {"not a signature", "new program", "garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer(c.served, c.signature);
    int before = server->downloads.load();
    dialogs.shown.clear();
    dialogs.answers = {true};
    auto out = check();
    EXPECT_EQ(server->downloads.load(), before + 1);
    EXPECT_EQ(out, "Update download finished\n");
    EXPECT_EQ(read(installed), "old program");
    EXPECT_EQ(dialogs.snapshot().size(), 1u);
  }
}

// A copy from a package (here a stand-in for /usr that the test may write) is
// the package manager's to update: agreeing to the update downloads nothing,
// leaves the file alone and ends like a failed installation (no dialog after
// the question, nothing on standard output but the log), and the log says why.
TEST_F(UpdateCheck, CopyManagedByThePackageManagerIsNotReplaced) {
  system_prefix = tmp / "usr";
  installed = system_prefix / "bin" / "quillvane";
  fs::create_directories(installed.parent_path());
  write(installed, "packaged program");
  fs::permissions(installed, fs::perms(0755));
  host::log::init(tmp / "logs", "Quillvane.log");

  offer("new program", signed_by(*keys, "new program"));
  dialogs.answers = {true};
  auto out = check();
  host::log::flush();

  EXPECT_EQ(server->downloads.load(), 0);
  EXPECT_EQ(read(installed), "packaged program");
  EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), {}), 1);
  auto shown = dialogs.snapshot();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Update Available");
  EXPECT_EQ(out.find("Update download finished"), std::string::npos) << out;
  auto log = read(tmp / "logs" / "Quillvane.log");
  EXPECT_NE(log.find("[app_lib::update][WARN] Not installing version 0.2.0: " + installed.string() +
                     " is managed by the system's package manager"),
            std::string::npos)
      << log;
}

TEST(SystemManaged, PackageTreeAndUnwritableFoldersAreLeftAlone) {
  using quillvane::update::system_managed;
  qvtest::TempDir tmp;
  fs::create_directories(tmp / "bin");
  struct Case {
    fs::path executable;
    bool managed;
  } cases[] = {
      {"/usr/bin/quillvane", true},
      {"/usr/lib/quillvane/quillvane", true},
      {"/usr/bin/../bin/quillvane", true},
      {tmp / "bin" / "quillvane", false},
      {tmp / "bin" / ".." / "bin" / "quillvane", false},
      {tmp / "missing" / "quillvane", true},  // nowhere to write the new file
  };
  for (const auto& c : cases) {
    auto why = system_managed(c.executable);
    EXPECT_EQ(why.has_value(), c.managed) << c.executable;
    if (why) {
      EXPECT_NE(why->find("is managed by the system's package manager"), std::string::npos) << *why;
    }
  }
  // /usr/local is the administrator's own, not a package's: it is only a
  // question of whether this user may write there.
  bool can_write_local = ::access("/usr/local/bin", W_OK | X_OK) == 0;
  EXPECT_EQ(system_managed("/usr/local/bin/quillvane").has_value(), !can_write_local);
  // The same rules under another prefix, with its local/ writable.
  fs::create_directories(tmp / "local" / "bin");
  EXPECT_TRUE(system_managed(tmp / "bin" / "quillvane", tmp.path()).has_value());
  EXPECT_FALSE(system_managed(tmp / "local" / "bin" / "quillvane", tmp.path()).has_value());

  // A folder the user may not write: root writes anywhere, so only checked
  // for other users.
  fs::create_directories(tmp / "locked");
  fs::permissions(tmp / "locked", fs::perms(0555));
  if (::geteuid() != 0) {
    EXPECT_TRUE(system_managed(tmp / "locked" / "quillvane").has_value());
  }
  fs::permissions(tmp / "locked", fs::perms(0755));
}

TEST_F(UpdateCheck, EndpointsOtherThanHttpsMeanNotAvailable) {
  const std::vector<std::string> bad[] = {
      {"http://127.0.0.1:" + std::to_string(server->port) + "/check/{{target}}"},
      {"ftp://127.0.0.1/x"},
      {},
  };
  for (const auto& endpoints : bad) {
    config.updater.endpoints = endpoints;
    dialogs.shown.clear();
    check();
    expect_single(dialogs, "Updates Not Available", host::MessageKind::Warning,
                  "Update checking is not available in this build.");
  }
  config.updater.endpoints = {server->endpoint()};
  config.updater.pubkey = "";
  dialogs.shown.clear();
  check();
  expect_single(dialogs, "Updates Not Available", host::MessageKind::Warning,
                "Update checking is not available in this build.");
  EXPECT_EQ(server->checks.load(), 0);
}

TEST_F(UpdateCheck, ServiceErrorsAndBrokenManifestsAreCheckFailures) {
  server->check_status = 500;
  check();
  ASSERT_EQ(dialogs.snapshot().size(), 1u);
  EXPECT_EQ(dialogs.snapshot()[0].text, "Failed to check for updates: the update service answered with status 500");
  server->check_status = 200;
  server->manifest = {{"version", "0.2.0"}};
  dialogs.shown.clear();
  check();
  ASSERT_EQ(dialogs.snapshot().size(), 1u);
  EXPECT_EQ(dialogs.snapshot()[0].title, "Update Check Failed");
}

TEST_F(UpdateCheck, CommandAnswersNull) {
  auto specs = quillvane::commands::update_commands();
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].name, "check_for_updates");
  host::AppContext ctx;
  ctx.config = config;
  ctx.config.updater.endpoints = {"http://127.0.0.1:1/x"};  // never reaches the install step
  qvtest::FakeApp app(ctx, qvtest::dirs_under(tmp.path()));
  auto answer = qvtest::call_command("check_for_updates", host::Json::object(), &app);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(app.fake_dialogs.snapshot().at(0).title, "Updates Not Available");
}

TEST(Versions, PrecedenceAndEndpointTemplate) {
  using quillvane::update::compare_versions;
  using quillvane::update::parse_version;
  auto v = [](const char* t) { return *parse_version(t); };
  EXPECT_LT(compare_versions(v("0.1.31"), v("0.2.0")), 0);
  EXPECT_LT(compare_versions(v("0.1.9"), v("0.1.31")), 0);
  EXPECT_EQ(compare_versions(v("0.1.31"), v("0.1.31+build.5")), 0);
  EXPECT_LT(compare_versions(v("0.2.0-beta.1"), v("0.2.0")), 0);
  EXPECT_LT(compare_versions(v("0.2.0-alpha"), v("0.2.0-beta")), 0);
  EXPECT_LT(compare_versions(v("0.2.0-beta.2"), v("0.2.0-beta.11")), 0);
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "v1.2.3"})
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
  EXPECT_EQ(quillvane::update::fill_endpoint("https://u/{{target}}/{{arch}}/{{current_version}}", "0.1.31"),
            "https://u/linux/x86_64/0.1.31");
}

TEST(Minisign, CommittedDefaultKeyIsReadable) {
  const char* src = std::getenv("QV_SOURCE_DIR");
  if (!src) GTEST_SKIP() << "QV_SOURCE_DIR not set";
  auto text = read(fs::path(src) / "config" / "updater_pubkey.txt");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  EXPECT_EQ(text.size(), 152u);
  EXPECT_TRUE(quillvane::update::parse_public_key(text).has_value());
}

}  // namespace
