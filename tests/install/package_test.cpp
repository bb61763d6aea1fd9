// The Debian package: built by scripts/package from the already built tree,
// it holds the install tree under /usr and declares as its dependencies the
// runtime packages of the libraries the program links, never a development
// package.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "config/app_context.hpp"
#include "install_tree.hpp"
#include "process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qvinstall;

std::string field(const fs::path& deb, const std::string& name) {
  auto r = run({"dpkg-deb", "--field", deb.string(), name});
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

// "libc6 (>= 2.34), libgtk-4-1 (>= 4.8.0) | foo" -> {libc6, libgtk-4-1, foo}
std::vector<std::string> package_names(const std::string& depends) {
  std::vector<std::string> names;
  static const std::regex name(R"((^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");
  for (std::sregex_iterator it(depends.begin(), depends.end(), name), end; it != end; ++it)
    names.push_back((*it)[2]);
  return names;
}

class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = std::make_unique<qvtest::TempDir>();
    build_ = std::make_unique<Result>(run({(source_dir() / "scripts" / "package").string(), (tmp_->path() / "out").string()},
                                          {{"QV_BUILD_DIR", binary_dir().string()}, {"QV_SKIP_BOOTSTRAP", "1"}}));
  }
  static void TearDownTestSuite() {
    build_.reset();
    tmp_.reset();
  }
  void SetUp() override {
    ASSERT_EQ(build_->status, 0) << build_->describe();
    ASSERT_TRUE(fs::is_regular_file(deb())) << build_->describe();
  }
  static fs::path deb() {
    auto version = quillvane::config::build_app_context().config.version;
    return tmp_->path() / "out" / ("quillvane_" + version + "_amd64.deb");
  }

  static inline std::unique_ptr<qvtest::TempDir> tmp_;
  static inline std::unique_ptr<Result> build_;
};

TEST_F(DebianPackage, ControlNamesTheProgramAndTheRuntimeLibrariesItLinks) {
  const auto ctx = quillvane::config::build_app_context();
  auto info = run({"dpkg-deb", "--info", deb().string()});
  ASSERT_EQ(info.status, 0) << info.describe();
  EXPECT_EQ(field(deb(), "Package"), "quillvane");
  EXPECT_EQ(field(deb(), "Version"), ctx.config.version);
  EXPECT_EQ(field(deb(), "Architecture"), "amd64");
  EXPECT_NE(field(deb(), "Description").find(ctx.package.description), std::string::npos);
  EXPECT_FALSE(field(deb(), "Maintainer").empty());

  auto depends = field(deb(), "Depends");
  auto names = package_names(depends);
  // The libraries the program is built on, as their runtime packages.
  for (const char* needed : {"libc6", "libstdc++6", "libgtk-4-1", "libwebkitgtk-6.0-4", "libjavascriptcoregtk-6.0-1",
                             "libglib2.0-0", "libsqlite3-0", "libssl3", "libcurl4", "libsecret-1-0",
                             "libbrotli1"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed << " missing in: " << depends;
  for (const auto& name : names) {
    // Headers, static libraries and tools of the build are not needed to run it.
    EXPECT_FALSE(name.ends_with("-dev")) << name;
    for (const char* build_only : {"cmake", "pkg-config", "build-essential", "g++", "gcc", "libgtest-dev", "npm",
                                   "nodejs", "googletest"})
      EXPECT_NE(name, build_only);
  }

  // apt resolves every dependency (some are virtual packages, such as
  // spdlog's "libspdlog1.10-fmt9"); this machine runs the program, so
  // nothing beyond the package itself is missing here.
  auto simulated = run({"apt-get", "--simulate", "install", deb().string()});
  EXPECT_EQ(simulated.status, 0) << simulated.describe();
  std::set<std::string> installs;
  std::stringstream lines(simulated.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Inst ")) installs.insert(line.substr(5, line.find(' ', 5) - 5));
  EXPECT_EQ(installs, std::set<std::string>{"quillvane"}) << simulated.describe();
}

// The identity provider is compiled into the interface: the script names the
// one the package's page signs in with, and warns when it is a provider on
// this machine (the development one of a default tree, which only
// scripts/run-app starts).
TEST_F(DebianPackage, SaysWhichIdentityProviderItSignsInAgainst) {
  std::smatch m;
  static const std::regex said(
      R"(package: the program signs in against the identity provider https://(\S+) \(client id (\S*)\))");
  ASSERT_TRUE(std::regex_search(build_->err, m, said)) << build_->describe();
  const std::string domain = m[1], client_id = m[2];
  // The page of a tree that builds ui/ (not one given QV_UI_DIST).
  const fs::path page_file = binary_dir() / "ui-dist" / "index.html";
  if (fs::exists(page_file)) {
    EXPECT_NE(read_text(page_file).find("{\"domain\":\"" + domain + "\",\"clientId\":\"" + client_id + "\"}"),
              std::string::npos)
        << "not the settings the package's page holds";
  }
  const bool loopback = domain.starts_with("127.0.0.1") || domain.starts_with("localhost");
  EXPECT_EQ(build_->err.find("WARNING: this package signs in against the DEVELOPMENT identity provider") !=
                std::string::npos,
            loopback)
      << build_->err;
}

TEST_F(DebianPackage, ContentsAreTheInstallTreeUnderUsr) {
  auto listing = run({"dpkg-deb", "--contents", deb().string()});
  ASSERT_EQ(listing.status, 0) << listing.describe();
  // -rwxr-xr-x root/root   123 2026-12-15 03:00 ./usr/bin/quillvane
  std::set<std::string> files;
  std::map<std::string, std::string> modes;
  std::stringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    std::stringstream cols(line);
    std::string mode, owner, size, date, time, path;
    cols >> mode >> owner >> size >> date >> time >> path;
    if (mode.empty() || mode[0] == 'd') continue;
    EXPECT_EQ(owner, "root/root") << line;
    ASSERT_TRUE(path.starts_with("./usr/")) << line;
    files.insert(path.substr(6));
    modes[path.substr(6)] = mode;
  }

  // The same tree as `cmake --install` makes, less the desktop's index,
  // which the system refreshes for the packages it installs.
  qvtest::TempDir tmp;
  auto installed = install_into(tmp / "prefix");
  ASSERT_EQ(installed.status, 0) << installed.describe();
  auto tree = files_under(tmp / "prefix");
  tree.erase(kDesktopIndex);
  EXPECT_EQ(files, tree);
  EXPECT_EQ(files, kInstalledFiles);
  EXPECT_EQ(modes["bin/quillvane"], "-rwxr-xr-x");
  EXPECT_EQ(modes["lib/quillvane/vec0.so"], "-rw-r--r--");
}

}  // namespace
