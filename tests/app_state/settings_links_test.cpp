// Settings files kept elsewhere (a dotfiles folder) and linked into the data
// folder: a link that leads to a regular file is read at start and written
// through by every save, and stays a link; a link to anything else is kept
// aside at start like any file that cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>

#include "host/crypto.hpp"
#include "host/fs_util.hpp"
#include "host/json.hpp"
#include "src/app_state/app_state.hpp"
#include "src/app_state/preferences.hpp"
#include "support/default_settings.hpp"
#include "support/shell_fixture.hpp"

using namespace quillvane;
using qvtest::contains;
namespace fs = std::filesystem;

namespace {

class SettingsLinks : public qvtest::ShellTest {
 protected:
  fs::path dotfiles() const { return tmp.path() / "dotfiles"; }
  // Empty data and dotfiles folders, for the next case.
  void start_afresh() {
    for (const auto& dir : {data_dir(), dotfiles()}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
  }
  mode_t mode_of(const fs::path& p) const {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // Names in `dir` other than `except`.
  std::vector<std::string> others_in(const fs::path& dir, const std::vector<std::string>& except) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      auto n = e.path().filename().string();
      if (std::find(except.begin(), except.end(), n) == except.end()) out.push_back(n);
    }
    return out;
  }
};

// One settings file as the user keeps it, and what a save changes in it.
struct Place {
  const char* name;
  std::string user_text;
  std::function<bool(const AppState&)> read_back;  // the state holds the user's file
  std::function<void(AppState&)> change;
  const char* default_text;
  const char* defaults_record;
};

std::vector<Place> places() {
  auto prefs = default_preferences();
  prefs.completions.temperature = 0.25;
  prefs.client_configs[0].base_url = "http://127.0.0.1:7/api";
  std::vector<SystemPromptTemplate> prompts = {{"mine", "Mine", "You are mine.", "the user's own"}};
  return {
      {"preferences.json", serialize_preferences(prefs),
       [prefs](const AppState& s) { return s.inner->preferences == prefs; },
       [](AppState& s) { s.inner->preferences.completions.temperature = 0.5; }, qvtest::kDefaultPreferences,
       "Creating default preferences"},
      {"system_prompts.json", serialize_system_prompts(prompts),
       [prompts](const AppState& s) { return s.inner->system_prompts == prompts; },
       [](AppState& s) { s.inner->system_prompts.push_back({"more", "More", "Say more.", "added"}); },
       qvtest::kDefaultPrompts, "Creating default system prompts"},
  };
}

// A link to a regular file, however it is written: start reads the file it
// leads to; a key command's save and the close write their text there,
// through a temporary name beside it (nothing is left behind), with the mode
// a settings file gets (0600); the links stay as they were.
TEST_F(SettingsLinks, ALinkToARegularFileIsReadAndSavedThrough) {
  struct Kind {
    std::string name;
    // Makes the link at `at` to the user's file at `real`; answers what the
    // link holds.
    std::function<fs::path(const fs::path& at, const fs::path& real)> make;
  };
  const std::vector<Kind> kinds = {
      {"absolute link",
       [](const fs::path& at, const fs::path& real) {
         fs::create_symlink(real, at);
         return real;
       }},
      {"relative link",
       [](const fs::path& at, const fs::path& real) {
         auto rel = fs::path("..") / "dotfiles" / real.filename();
         fs::create_symlink(rel, at);
         return rel;
       }},
      {"chain of links, the second relative to its own folder",
       [](const fs::path& at, const fs::path& real) {
         auto middle = real.parent_path() / "links" / real.filename();
         fs::create_directories(middle.parent_path());
         fs::create_symlink(fs::path("..") / real.filename(), middle);
         fs::create_symlink(middle, at);
         return middle;
       }},
  };
  for (const auto& place : places()) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(place.name) + ", " + kind.name);
      start_afresh();
      const fs::path real = dotfiles() / place.name;
      ASSERT_FALSE(host::fs::write_file_atomic(real, place.user_text, 0644));
      const fs::path at = data_dir() / place.name;
      const fs::path link_text = kind.make(at, real);
      const auto log_before = log_text().size();

      auto state = load_app_state(data_dir());
      EXPECT_TRUE(place.read_back(*state));
      auto log = log_text().substr(log_before);
      EXPECT_FALSE(contains(log, "ERROR")) << log;
      EXPECT_FALSE(contains(log, place.defaults_record)) << log;
      ASSERT_TRUE(fs::is_symlink(at));

      auto check_saved = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(fs::is_symlink(at));
        EXPECT_EQ(fs::read_symlink(at), link_text);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
        const auto expected = std::string(place.name) == "preferences.json"
                                  ? serialize_preferences(state->inner->preferences)
                                  : serialize_system_prompts(state->inner->system_prompts);
        EXPECT_EQ(host::fs::read_file(real), expected);
        EXPECT_EQ(mode_of(real), 0600u);
        EXPECT_EQ(others_in(dotfiles(), {place.name, "links"}), std::vector<std::string>{});
        EXPECT_EQ(others_in(data_dir(), {"preferences.json", "system_prompts.json"}), std::vector<std::string>{});
      };
      place.change(*state);
      ASSERT_EQ(save_app_state(*state, data_dir()), std::nullopt);
      check_saved("saved by a key command");
      place.change(*state);
      save_state_on_close(*state, data_dir());
      check_saved("saved by the close");
      EXPECT_FALSE(contains(log_text().substr(log_before), "ERROR"));

      // And the next start reads what the close wrote.
      auto again = load_app_state(data_dir());
      EXPECT_EQ(again->inner->preferences, state->inner->preferences);
      EXPECT_EQ(again->inner->system_prompts, state->inner->system_prompts);
    }
  }
}

// A link to something that is not a regular file is what it was before
// links were read: kept aside (the link itself, renamed; what it leads to is
// never touched), the defaults used, and the close writes a file of its own
// in its place instead of writing through it.
TEST_F(SettingsLinks, ALinkToAnythingElseIsKeptAsideAndNeverWrittenThrough) {
  struct Kind {
    std::string name;
    fs::path target;  // relative to the dotfiles folder when not absolute
    std::function<void(const fs::path&)> make_target;
    std::function<void(const fs::path&)> check_target;
  };
  const std::vector<Kind> kinds = {
      {"link to a FIFO", "fifo", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
       [](const fs::path& t) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t))); }},
      {"link to /dev/zero", "/dev/zero", [](const fs::path&) {},
       [](const fs::path& t) { EXPECT_TRUE(fs::is_character_file(t)); }},
      {"dangling link", "nowhere.json", [](const fs::path&) {},
       [](const fs::path& t) { EXPECT_FALSE(fs::exists(fs::symlink_status(t))); }},
      {"link to a folder", "folder", [](const fs::path& t) { fs::create_directories(t); },
       [](const fs::path& t) { EXPECT_TRUE(fs::is_empty(t)); }},
  };
  for (const auto& place : places()) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(place.name) + ", " + kind.name);
      start_afresh();
      const fs::path target = kind.target.is_absolute() ? kind.target : dotfiles() / kind.target;
      kind.make_target(target);
      const fs::path at = data_dir() / place.name;
      fs::create_symlink(target, at);
      const auto log_before = log_text().size();

      auto state = load_app_state(data_dir());
      EXPECT_EQ(state->inner->preferences, default_preferences());
      EXPECT_EQ(state->inner->system_prompts, default_system_prompts());
      EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
      auto others = others_in(data_dir(), {});
      ASSERT_EQ(others.size(), 1u);
      const fs::path kept = data_dir() / others[0];
      EXPECT_TRUE(others[0].starts_with(std::string(place.name) + ".damaged-")) << others[0];
      EXPECT_EQ(fs::read_symlink(kept), target);
      auto log = log_text().substr(log_before);
      EXPECT_TRUE(contains(log, "[app_lib::app_state][ERROR] Kept the damaged file " + at.string() + " as " +
                                    kept.string() + " (not a regular file)\n"))
          << log;
      EXPECT_TRUE(contains(log, place.defaults_record)) << log;

      place.change(*state);
      ASSERT_EQ(save_app_state(*state, data_dir()), std::nullopt);
      save_state_on_close(*state, data_dir());
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(mode_of(at), 0600u);
      EXPECT_EQ(fs::read_symlink(kept), target);
      kind.check_target(target);
    }
  }
}

// An unfinished save is judged by the file it names, which is where the
// link leads: a save killed after it wrote that file is completed at the
// next start, not dropped.
TEST_F(SettingsLinks, AnUnfinishedSaveIsJudgedByTheFileTheLinkLeadsTo) {
  fs::create_directories(data_dir());
  fs::create_directories(dotfiles());
  auto prefs = default_preferences();
  prefs.client_configs[2].enabled = true;
  const auto text = serialize_preferences(prefs);
  ASSERT_FALSE(host::fs::write_file_atomic(dotfiles() / "preferences.json", text));
  fs::create_symlink(dotfiles() / "preferences.json", data_dir() / "preferences.json");
  store->set(kApiKeyService, "pending-save",
             host::Json({{"preferences_sha256", host::crypto::sha256_hex(text)},
                         {"items", {{{"account", "OpenRouter:1:no-model"}, {"key", "sk-linked"}}}}})
                 .dump());

  auto state = load_app_state(data_dir());
  EXPECT_EQ(state->inner->preferences.client_configs[2].api_key, "sk-linked");
  EXPECT_TRUE(contains(log_text(), "Completed an interrupted save of the API keys"));
  EXPECT_EQ(store->get(kApiKeyService, "pending-save").status, host::SecretLookup::Status::Absent);
}

}  // namespace
