// Installing the built program: the tree `cmake --install` makes under a
// prefix, the desktop entry and metadata that the desktop reads there, the
// installed program started from it with the source and build trees out of
// reach, and the "quillvane" URL scheme starting the program or handing a
// later launch over to the running one. Runs inside scripts/headless-env:
// the program needs the private X server and session bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "config/app_context.hpp"
#include "install_tree.hpp"
#include "process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qvinstall;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// ---- the X server, as xdotool and xprop see it ----

// The first visible window whose WM_CLASS name is the identifier (of process
// `pid` when given); empty when none appeared within `timeout`.
std::string wait_for_window(std::optional<pid_t> pid, std::chrono::milliseconds timeout) {
  std::string found;
  eventually(
      [&] {
        // The pattern comes last: --classname only says what it is matched against.
        std::vector<std::string> argv = {"xdotool", "search", "--all", "--onlyvisible"};
        if (pid) argv.insert(argv.end(), {"--pid", std::to_string(*pid)});
        argv.insert(argv.end(), {"--classname", "^com\\.quillvane\\.app$"});
        auto r = run(argv);
        std::stringstream ids(r.out);
        std::getline(ids, found);
        return r.status == 0 && !found.empty();
      },
      timeout);
  return found;
}

bool visible(const std::string& window) {
  auto r = run({"xdotool", "search", "--onlyvisible", "--classname", "^com\\.quillvane\\.app$"});
  std::stringstream ids(r.out);
  for (std::string id; std::getline(ids, id);)
    if (id == window) return true;
  return false;
}

std::string focused_window() { return trimmed(run({"xdotool", "getwindowfocus"}).out); }

// WM_CLASS as "name", "class".
std::pair<std::string, std::string> wm_class(const std::string& window) {
  auto out = run({"xprop", "-id", window, "WM_CLASS"}).out;
  // WM_CLASS(STRING) = "com.quillvane.app", "Com.quillvane.app"
  std::vector<std::string> quoted;
  for (auto at = out.find('"'); at != std::string::npos; at = out.find('"', at + 1)) {
    auto end = out.find('"', at + 1);
    if (end == std::string::npos) break;
    quoted.push_back(out.substr(at + 1, end - at - 1));
    at = end;
  }
  if (quoted.size() != 2) return {"<" + out + ">", ""};
  return {quoted[0], quoted[1]};
}

bool log_has(const fs::path& log, const std::string& text) { return read_text(log).find(text) != std::string::npos; }

// Runs `argv` in a mount namespace of its own in which the build tree and the
// source tree are empty: what the program would look for there, it will not
// find on a machine it was installed on. Empty when this user may not make
// one.
std::vector<std::string> with_trees_out_of_reach(const std::vector<std::string>& argv) {
  static const std::vector<std::string> unshare = [] {
    for (std::vector<std::string> u : {std::vector<std::string>{"unshare", "--mount"},
                                       std::vector<std::string>{"unshare", "--map-root-user", "--mount"}}) {
      auto probe = u;
      probe.push_back("true");
      if (run(probe).status == 0) return u;
    }
    return std::vector<std::string>{};
  }();
  if (unshare.empty()) return {};
  // The build tree first: it may lie inside the source tree.
  std::vector<std::string> out = unshare;
  out.insert(out.end(), {"sh", "-c",
                         "mount -t tmpfs -o ro tmpfs \"$1\" && mount -t tmpfs -o ro tmpfs \"$2\" && shift 2 && "
                         "cd / && exec \"$@\"",
                         "sh", binary_dir().string(), source_dir().string()});
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// A home of its own for a program started by a test, with the XDG folders
// at their defaults inside it.
struct Home {
  explicit Home(const fs::path& root) : home(root / "home") { fs::create_directories(home); }
  fs::path home;
  fs::path local() const { return home / ".local"; }
  fs::path log() const { return local() / "state" / "com.quillvane.app" / "Quillvane.log"; }
  EnvChanges env() const {
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (local() / "share").string()},
            {"XDG_STATE_HOME", (local() / "state").string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"PATH", (local() / "bin").string() + ":" + std::getenv("PATH")},
            // Only where the installed program finds it by itself.
            {"QUILLVANE_VEC0", std::nullopt}};
  }
};

// ---- the install tree ----

// One install under a temporary prefix, shared by the suite.
class InstallTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = std::make_unique<qvtest::TempDir>();
    install_ = std::make_unique<Result>(install_into(prefix()));
  }
  static void TearDownTestSuite() {
    install_.reset();
    tmp_.reset();
  }
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->describe(); }

  static fs::path prefix() { return tmp_->path() / "prefix"; }
  static fs::path entry() { return prefix() / "share" / "applications" / (kAppId + ".desktop"); }
  static fs::path metainfo() { return prefix() / "share" / "metainfo" / (kAppId + ".metainfo.xml"); }

  static inline std::unique_ptr<qvtest::TempDir> tmp_;
  static inline std::unique_ptr<Result> install_;
};

TEST_F(InstallTree, HoldsTheProgramItsExtensionAndTheDesktopFilesOnly) {
  auto expected = kInstalledFiles;
  expected.insert(kDesktopIndex);
  EXPECT_EQ(files_under(prefix()), expected);

  struct Mode {
    const char* file;
    fs::perms mode;
  } modes[] = {
      {"bin/quillvane", fs::perms(0755)},
      {"lib/quillvane/vec0.so", fs::perms(0644)},
      {"share/applications/com.quillvane.app.desktop", fs::perms(0644)},
      {"share/metainfo/com.quillvane.app.metainfo.xml", fs::perms(0644)},
      {"share/icons/hicolor/256x256/apps/com.quillvane.app.png", fs::perms(0644)},
  };
  for (const auto& m : modes)
    EXPECT_EQ(fs::status(prefix() / m.file).permissions() & fs::perms::all, m.mode) << m.file;

  // The desktop's index of the folder was refreshed: links of the scheme
  // find the entry at once.
  EXPECT_NE(read_text(prefix() / kDesktopIndex).find("x-scheme-handler/quillvane=com.quillvane.app.desktop;"),
            std::string::npos)
      << read_text(prefix() / kDesktopIndex);
}

TEST_F(InstallTree, DesktopEntryAndMetadataPassTheirValidatorsAndAgreeWithTheProgram) {
  const host::AppContext ctx = quillvane::config::build_app_context();
  const host::AppConfig& c = ctx.config;
  ASSERT_EQ(c.identifier, kAppId);

  auto validated = run({"desktop-file-validate", entry().string()});
  EXPECT_EQ(validated.status, 0) << validated.describe();
  // Nothing to say at all: a warning or hint (such as two main categories,
  // which lists the program twice in some menus) is a fault of the entry.
  for (const char* level : {"error:", "warning:", "hint:"})
    EXPECT_EQ(validated.out.find(level), std::string::npos) << validated.describe();

  auto keys = desktop_entry(entry());
  const std::pair<std::string, std::string> expected[] = {
      {"Type", "Application"},
      {"Name", c.product_name},
      {"Comment", ctx.package.description},
      {"Exec", "quillvane %u"},
      {"Icon", c.identifier},
      {"Terminal", "false"},
      {"Categories", "Development;"},
      {"MimeType", "x-scheme-handler/" + c.deep_link_scheme + ";"},
      // The window's WM_CLASS name and Wayland application id.
      {"StartupWMClass", c.identifier},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(keys[key], value) << key;

  // The metadata alone, then with the tree around it (the launchable entry
  // must be there).
  for (const auto& argv : {std::vector<std::string>{"appstreamcli", "validate", "--no-net", metainfo().string()},
                           std::vector<std::string>{"appstreamcli", "validate-tree", "--no-net", prefix().string()}}) {
    auto r = run(argv);
    EXPECT_EQ(r.status, 0) << argv[1] << "\n" << r.describe();
  }
  auto xml = read_text(metainfo());
  for (const std::string& part : std::vector<std::string>{"<id>" + c.identifier + "</id>",
                                  "<name>" + c.product_name + "</name>",
                                  "<summary>" + ctx.package.description + "</summary>",
                                  "<launchable type=\"desktop-id\">" + c.identifier + ".desktop</launchable>",
                                  std::string("<binary>quillvane</binary>"),
                                  "<release version=\"" + c.version + "\""})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST_F(InstallTree, IconsSitInTheFolderOfTheirSize) {
  for (unsigned size : {32u, 128u, 256u}) {
    auto dir = std::to_string(size) + "x" + std::to_string(size);
    SCOPED_TRACE(dir);
    auto png = read_text(prefix() / "share" / "icons" / "hicolor" / dir / "apps" / (kAppId + ".png"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](std::size_t at) {
      return (unsigned(uint8_t(png[at])) << 24) | (unsigned(uint8_t(png[at + 1])) << 16) |
             (unsigned(uint8_t(png[at + 2])) << 8) | unsigned(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), size);  // IHDR width
    EXPECT_EQ(be32(20), size);  // IHDR height
  }
}

// The installed program on its own: no build tree, no source tree, no
// QUILLVANE_VEC0. It opens its window (grouped under the entry) and loads
// the extension from the install tree.
TEST_F(InstallTree, InstalledProgramStartsWithTheSourceAndBuildTreesOutOfReach) {
  auto argv = with_trees_out_of_reach({(prefix() / "bin" / "quillvane").string()});
  if (argv.empty()) GTEST_SKIP() << "this user may not make a mount namespace";
  qvtest::TempDir t;
  Home h(t.path());
  Program program(argv, t.path(), h.env());

  auto window = wait_for_window(program.pid(), 60s);
  ASSERT_FALSE(window.empty()) << "no window; stdout:\n" << program.out() << "\nstderr:\n" << program.err();
  EXPECT_EQ(wm_class(window).first, desktop_entry(entry())["StartupWMClass"]);

  ASSERT_TRUE(eventually([&] { return log_has(h.log(), "Database initialization completed successfully"); }, 60s))
      << read_text(h.log()) << program.err();
  auto log = read_text(h.log());
  auto vec0 = fs::canonical(prefix()) / "lib" / "quillvane" / "vec0.so";
  EXPECT_NE(log.find("Vector extension loaded from " + vec0.string()), std::string::npos) << log;
  EXPECT_EQ(log.find("Vector extension unavailable"), std::string::npos) << log;
  EXPECT_TRUE(program.running());
  program.stop();
}

// ---- the URL scheme ----

// Children that the desktop starts (gio's launches) are reparented to the
// test process, so that their exit status can be read.
class UrlScheme : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override {
    if (first_ > 0) {
      ::kill(first_, SIGKILL);
      ::waitpid(first_, nullptr, 0);
    }
    // Helpers of a program killed above end with it.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // The exit status of the next launch of the program (other than the first
  // instance) that ends within `timeout`.
  std::optional<int> next_launch_status(std::chrono::milliseconds timeout) {
    std::optional<int> status;
    eventually(
        [&] {
          siginfo_t info{};
          if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return false;
          pid_t pid = info.si_pid;
          if (pid == first_) return true;  // the instance itself ended: reported by the caller
          auto comm = trimmed(read_text("/proc/" + std::to_string(pid) + "/comm"));
          int raw = 0;
          ::waitpid(pid, &raw, 0);
          if (comm != "quillvane") return false;
          status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          return true;
        },
        timeout);
    return status;
  }

  bool first_running() {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(first_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  pid_t first_ = -1;
};

TEST_F(UrlScheme, ALinkStartsTheProgramAndALaterOneHandsOverToIt) {
  qvtest::TempDir t;
  Home h(t.path());
  // As a user installs it: under ~/.local, whose share/ is $XDG_DATA_HOME.
  auto installed = install_into(h.local());
  ASSERT_EQ(installed.status, 0) << installed.describe();
  const auto env = h.env();

  auto query = run({"xdg-mime", "query", "default", "x-scheme-handler/quillvane"}, env);
  EXPECT_EQ(query.out, "com.quillvane.app.desktop\n") << query.describe();

  // Nothing runs: the link starts the program.
  auto opened = run({"gio", "open", "quillvane://start"}, env);
  ASSERT_EQ(opened.status, 0) << opened.describe();
  auto window = wait_for_window(std::nullopt, 60s);
  ASSERT_FALSE(window.empty()) << "the link started no program";
  first_ = std::stoi(trimmed(run({"xdotool", "getwindowpid", window}).out));
  ASSERT_TRUE(first_running());
  ASSERT_TRUE(eventually([&] { return log_has(h.log(), "Database initialization completed successfully"); }, 60s))
      << read_text(h.log());
  EXPECT_FALSE(log_has(h.log(), "A later launch handed over"));

  // The keyboard focus elsewhere (on the root window), as after the user
  // went to another program.
  auto root = run({"xwininfo", "-root", "-int"}).out;
  root = root.substr(root.find("Window id: ") + 11);
  root = root.substr(0, root.find(' '));
  ASSERT_EQ(run({"xdotool", "windowfocus", root}).status, 0);
  ASSERT_TRUE(eventually([&] { return focused_window() == root; }, 10s)) << focused_window();

  // A link while it runs: a later launch hands over and exits 0, and the
  // running instance shows and focuses its window.
  opened = run({"gio", "open", "quillvane://open?item=1"}, env);
  ASSERT_EQ(opened.status, 0) << opened.describe();
  auto status = next_launch_status(30s);
  ASSERT_TRUE(status.has_value()) << (first_running() ? "the later launch did not end" : "the instance ended");
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(eventually([&] { return log_has(h.log(), "A later launch handed over"); }, 30s)) << read_text(h.log());
  EXPECT_TRUE(eventually([&] { return visible(window) && focused_window() == window; }, 30s))
      << "focus on " << focused_window();
  EXPECT_TRUE(first_running());
  // Still the one window of the one instance.
  EXPECT_EQ(wait_for_window(std::nullopt, 1s), window);
}

}  // namespace
