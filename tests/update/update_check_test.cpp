#include "src/update/update_check.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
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

// How the stand-in answers besides its plain answer: a body of 1 GiB made
// on the fly (with its length declared, or chunked so that no length warns
// the client), or a trickle of one byte every 200 ms.
enum class Serve { Plain, Huge, HugeChunked, Trickle };

constexpr std::size_t kGiB = std::size_t(1) << 30;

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
                  // An answer that starts like a manifest and never ends.
                  if (check_serve != Serve::Plain) serve(res, check_serve, R"({"version":"0.2.0","notes":")");
                  else if (check_status == 200) res.set_content(manifest.dump(), "application/json");
                });
    server_.Get("/download/quillvane", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      ++downloads;
      res.status = download_status;
      if (download_serve != Serve::Plain) serve(res, download_serve, "\x7f" "ELF");
      else res.set_content(release_bytes, "application/octet-stream");
    });
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~UpdateServer() {
    stopping = true;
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
  int download_status = 200;
  Serve check_serve = Serve::Plain, download_serve = Serve::Plain;
  std::atomic<int> checks{0}, downloads{0};
  std::string asked_path;
  std::atomic<bool> stopping{false};

 private:
  // The bytes from `offset` on: `head` first, then 'x' without end. Every
  // provider stops when the client has gone (a failed write) or the server stops.
  void serve(httplib::Response& res, Serve how, std::string head) {
    auto piece = [head, filler = std::string(1 << 16, 'x')](std::size_t offset, std::size_t max) {
      if (offset < head.size()) return head.substr(offset, max);
      return filler.substr(0, max);
    };
    switch (how) {
      case Serve::Plain:
        break;
      case Serve::Huge:
        res.set_content_provider(kGiB, "application/octet-stream",
                                 [this, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   auto p = piece(offset, std::min<std::size_t>(length, 1 << 16));
                                   return !stopping && sink.write(p.data(), p.size());
                                 });
        break;
      case Serve::HugeChunked:
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, piece](std::size_t offset, httplib::DataSink& sink) {
                                           if (offset >= kGiB) {
                                             sink.done();
                                             return true;
                                           }
                                           auto p = piece(offset, std::min<std::size_t>(kGiB - offset, 1 << 16));
                                           return !stopping && sink.write(p.data(), p.size());
                                         });
        break;
      case Serve::Trickle:
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, piece](std::size_t offset, httplib::DataSink& sink) {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                           auto p = piece(offset, 1);
                                           return !stopping && sink.write(p.data(), p.size());
                                         });
        break;
    }
  }

  httplib::SSLServer server_;
  std::thread thread_;
};

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A client that gives up on a body makes the stand-in's next write fail
    // with EPIPE instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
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

  // Runs the whole check with standard output captured; answers what the
  // flow itself wrote there (log records, which go there too, left out).
  std::string check() {
    UpdateCheckEnv env;
    env.config = &config;
    env.dialogs = &dialogs;
    env.options = options.value_or(quillvane::update::UpdaterOptions{});
    env.options.install_path = installed;
    if (!system_prefix.empty()) env.options.system_prefix = system_prefix;
    testing::internal::CaptureStdout();
    host::block_on(run_update_check(env));
    host::log::flush();
    std::istringstream all(testing::internal::GetCapturedStdout());
    std::string own;
    for (std::string line; std::getline(all, line);)
      if (!std::regex_search(line, std::regex(R"(^\[\d{4}-\d\d-\d\d\]\[)"))) own += line + "\n";
    return own;
  }
  std::string log_text() {
    host::log::flush();
    return read(tmp / "logs" / "Quillvane.log");
  }
  // The folder of the executable holds it and nothing else (no download left).
  void expect_only_the_executable() {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(installed.parent_path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<fs::path>{installed.filename()});
  }

  qvtest::TempDir tmp;
  qvtest::TestCertificates certs;
  std::unique_ptr<KeyPair> keys;
  std::unique_ptr<UpdateServer> server;
  host::AppConfig config;
  qvtest::FakeDialogs dialogs;
  fs::path installed;
  fs::path system_prefix;  // empty: the real /usr
  std::optional<quillvane::update::UpdaterOptions> options;  // empty: the program's own limits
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
  host::log::init(tmp / "logs", "Quillvane.log");
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::string reason;  // in the log record
  } cases[] = {
      {"signed by another key", "new program", signed_by(other, "new program"),
       "the signature was made with another key"},
      {"bytes changed after signing", "new program!", signed_by(*keys, "new program"),
       "the signature does not match the release"},
      {"legacy signature, bytes changed", "new program!", signed_by(*keys, "new program", true),
       "the signature does not match the release"},
      {"not a signature", "new program", "garbage", "the signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer(c.served, c.signature);
    int before = server->downloads.load();
    auto logged_before = log_text().size();
    dialogs.shown.clear();
    dialogs.answers = {true};
    auto out = check();
    EXPECT_EQ(server->downloads.load(), before + 1);
    EXPECT_EQ(out, "Update download finished\n");
    EXPECT_EQ(read(installed), "old program");
    EXPECT_EQ(dialogs.snapshot().size(), 1u);
    expect_only_the_executable();
    auto log = log_text().substr(logged_before);
    EXPECT_NE(log.find("[app_lib::update][ERROR] Update to version 0.2.0 not installed: signature verification "
                       "failed: " + c.reason + "\n"),
              std::string::npos)
        << log;
  }
}

std::size_t status_bytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  ADD_FAILURE() << field << " not in /proc/self/status";
  return 0;
}

// From here on VmHWM (the peak resident memory) counts anew.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A misbehaving update service: an endless answer to the check, an endless
// release, a trickle, a version too long to be real. The program's own limits
// hold (the check's answer 1 MiB, the release 512 MiB; in the trickle cases
// limits of 2 s stand in for the 30 s ones so the test ends soon), memory
// stays bounded, and each ends as a failed check (the error dialog) or a
// failed installation (no dialog, nothing installed, nothing left behind)
// does, with the reason in the log.
TEST_F(UpdateCheck, MisbehavingServiceIsCutOffWithBoundedMemory) {
  // How much the peak resident memory of this process (program and stand-in
  // server alike) may grow during one case: the 1 MiB answer fits many times,
  // a release held in memory does not.
  constexpr std::size_t kMemoryLimit = std::size_t(64) << 20;
  host::log::init(tmp / "logs", "Quillvane.log");
  struct Case {
    const char* name;
    Serve check = Serve::Plain;
    Serve download = Serve::Plain;
    int download_status = 200;
    std::string version = "0.2.0";
    bool short_time_limits = false;
    // A failed check: the start of the reason after "Failed to check for updates: ".
    std::string check_error;
    // Otherwise a failed download: the start of the reason in the log.
    std::string install_error;
  } cases[] = {
      {.name = "1 GiB check answer, length declared", .check = Serve::Huge,
       .check_error = "the update service's answer is larger than 1048576 bytes"},
      {.name = "1 GiB check answer, chunked", .check = Serve::HugeChunked,
       .check_error = "the update service's answer is larger than 1048576 bytes"},
      {.name = "check answer trickles", .check = Serve::Trickle, .short_time_limits = true,
       .check_error = "could not reach the update service: error sending request: "},
      {.name = "version of 200000 characters", .version = "0.2.0-" + std::string(199994, 'a'),
       .check_error = "the update service named a version longer than 64 characters: 0.2.0-" + std::string(26, 'a') +
                      "\u2026 [cut: 200000 bytes in all]"},
      {.name = "1 GiB release, length declared", .download = Serve::Huge,
       .install_error = "download failed: the release is larger than 536870912 bytes"},
      {.name = "1 GiB release, chunked", .download = Serve::HugeChunked,
       .install_error = "download failed: the release is larger than 536870912 bytes"},
      {.name = "release trickles", .download = Serve::Trickle, .short_time_limits = true,
       .install_error = "download failed: error sending request: "},
      {.name = "release answered 404", .download_status = 404, .install_error = "download failed with status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer("new program", "unused: nothing gets as far as verifying");
    server->manifest["version"] = c.version;
    server->check_serve = c.check;
    server->download_serve = c.download;
    server->download_status = c.download_status;
    options.reset();
    if (c.short_time_limits) {
      options.emplace();
      options->check_timeout = std::chrono::seconds(2);
      options->download_slow_time = std::chrono::seconds(2);
    }
    dialogs.shown.clear();
    dialogs.answers = {true};
    int downloads_before = server->downloads.load();
    auto logged_before = log_text().size();

    reset_peak_memory();
    std::size_t rss_before = status_bytes("VmRSS");
    auto out = check();
    std::size_t peak = status_bytes("VmHWM");
    EXPECT_LT(peak - std::min(peak, rss_before), kMemoryLimit) << "peak " << peak << ", before " << rss_before;

    auto log = log_text().substr(logged_before);
    auto shown = dialogs.snapshot();
    ASSERT_EQ(shown.size(), 1u);
    if (!c.check_error.empty()) {
      EXPECT_EQ(shown[0].title, "Update Check Failed");
      EXPECT_EQ(shown[0].kind, host::MessageKind::Error);
      EXPECT_TRUE(shown[0].text.starts_with("Failed to check for updates: " + c.check_error)) << shown[0].text;
      EXPECT_LT(shown[0].text.size(), 400u);
      EXPECT_NE(log.find("[app_lib::update][ERROR] Update check failed: " + c.check_error), std::string::npos)
          << log;
      EXPECT_EQ(server->downloads.load(), downloads_before);
    } else {
      EXPECT_EQ(shown[0].title, "Update Available");
      EXPECT_EQ(server->downloads.load(), downloads_before + 1);
      EXPECT_NE(log.find("[app_lib::update][ERROR] Update to version 0.2.0 not installed: " + c.install_error),
                std::string::npos)
          << log;
    }
    EXPECT_EQ(out, "");  // the download never finished
    EXPECT_EQ(read(installed), "old program");
    expect_only_the_executable();
  }
}

// Each limit is the most that is taken: an answer or a release exactly at it
// passes, one byte more fails.
TEST_F(UpdateCheck, SizeLimitsAdmitWhatFitsExactly) {
  host::log::init(tmp / "logs", "Quillvane.log");
  const std::string bytes = "new program " + std::string(5000, '\x02');
  offer(bytes, signed_by(*keys, bytes));
  const std::uint64_t answer = server->manifest.dump().size();
  struct Case {
    const char* name;
    std::uint64_t max_check, max_release;
    bool installed;
  } cases[] = {
      {"both exactly at their limits", answer, bytes.size(), true},
      {"check answer one byte over", answer - 1, bytes.size(), false},
      {"release one byte over", answer, bytes.size() - 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(installed, "old program");
    options.emplace();
    options->max_check_answer_bytes = c.max_check;
    options->max_release_bytes = c.max_release;
    dialogs.shown.clear();
    dialogs.answers = {true};
    auto out = check();
    EXPECT_EQ(read(installed), c.installed ? bytes : "old program");
    EXPECT_EQ(out, c.installed ? "Update download finished\n" : "");
    expect_only_the_executable();
  }
}

// The version goes into the question whole up to 64 characters; a longer one
// is refused as a failed check, and its text is not shown whole.
TEST_F(UpdateCheck, VersionShownWholeUpToItsLimit) {
  const std::string at_limit = "0.2.0-" + std::string(58, 'b');
  struct Case {
    std::string version;
    std::string title;
    std::string text;
  } cases[] = {
      {"0.2.0", "Update Available", "A new app version 0.2.0 is available. Would you like to update now?"},
      {"1.0.0-beta.2+build.7", "Update Available",
       "A new app version 1.0.0-beta.2+build.7 is available. Would you like to update now?"},
      {at_limit, "Update Available", "A new app version " + at_limit + " is available. Would you like to update now?"},
      {at_limit + "b", "Update Check Failed",
       "Failed to check for updates: the update service named a version longer than 64 characters: 0.2.0-" +
           std::string(26, 'b') + "\u2026 [cut: 65 bytes in all]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    offer("new program", "unused");
    server->manifest["version"] = c.version;
    dialogs.shown.clear();
    dialogs.answers = {false};
    check();
    auto shown = dialogs.snapshot();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, c.title);
    EXPECT_EQ(shown[0].text, c.text);
  }
  EXPECT_EQ(server->downloads.load(), 0);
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
