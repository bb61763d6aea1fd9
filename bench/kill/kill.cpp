// Kill test: kills a worker at random moments while it saves API keys (the
// credential store and "preferences.json"), writes rows to the database and
// copies added files, restarts on the same folder as the program does at
// start-up, and counts what went wrong:
//   corrupted  the database fails PRAGMA integrity_check, or a settings file
//              no longer reads;
//   lost       a write that was answered is not there (a project row, a file
//              row with its stored copy and hash, an API-key change);
//   half       a provider came back neither as it was nor as the save in
//              flight left it (enabled without its key, disabled with one);
//   leftovers  a temporary settings file or stored copy, a stored copy
//              without a row, or a row without its copy.
//
// The worker runs the application's own command handlers and start-up steps
// (settings leftovers, unfinished key saves, database, unfinished copies) on
// the real credential store of the session, so run it inside
// scripts/headless-env (bench/kill.sh does).
//
//   build/bench/bench_kill [--trials N] [--max-ms M] [--seed S] [--keep]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.hpp"
#include "host/app.hpp"
#include "host/async.hpp"
#include "host/credential_store.hpp"
#include "host/crypto.hpp"
#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "src/app_state/app_state.hpp"
#include "src/app_state/preferences.hpp"
#include "src/commands/command.hpp"
#include "src/db/startup.hpp"
#include "src/db/file_storage.hpp"
#include "src/db/unfinished_copies.hpp"

namespace fs = std::filesystem;
using host::Json;
using namespace quillvane;

namespace {

// ---------------------------------------------------------------- the worker

class BenchApp : public host::App {
 public:
  explicit BenchApp(fs::path data) { dirs_.data = dirs_.local_data = std::move(data); }
  const host::AppContext& context() const override { return context_; }
  const host::AppDirs& dirs() const override { return dirs_; }
  host::StateRegistry& state() override { return state_; }
  host::Dialogs& dialogs() override { std::abort(); }
  host::FacilityRegistry& facilities() override { return facilities_; }
  host::Window* window(std::string_view) override { return nullptr; }
  void exit(int code) override { std::_Exit(code); }

 private:
  host::AppContext context_;
  host::AppDirs dirs_;
  host::StateRegistry state_;
  host::FacilityRegistry facilities_;
};

// The (provider, model) pairs whose keys the worker stores and deletes.
struct Pair {
  const char* provider;
  const char* model;  // nullptr: none
};
constexpr Pair kPairs[] = {{"OpenRouter", nullptr}, {"OpenAI", "gpt-kill"}, {"Ollama", "llama-kill"}};

int g_events = -1;

// One event line per write(): whole lines below PIPE_BUF never interleave.
void event(const std::string& line) {
  if (g_events < 0) return;  // the checker reports otherwise
  std::string l = line + "\n";
  if (::write(g_events, l.data(), l.size()) < 0) std::_Exit(3);
}

std::optional<Json> run_command(host::App& app, const std::vector<commands::CommandSpec>& specs,
                                const std::string& name, Json args) {
  for (const auto& spec : specs) {
    if (spec.name != name) continue;
    host::CommandMessage m;
    m.name = name;
    m.args = std::move(args);
    m.app = &app;
    try {
      return host::block_on(spec.run(m));
    } catch (const std::exception& e) {
      event("E " + name + " " + e.what());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The program's start-up steps that touch the data folder, in its order.
std::shared_ptr<AppState> start_up(const fs::path& data) {
  auto state = load_app_state(data);
  host::block_on(db::init_database_at(data));
  host::block_on(db::finish_unfinished_copies(data));
  return state;
}

[[noreturn]] void worker(const fs::path& work, unsigned seed, int trial) {
  host::log::init(work / "logs", "worker.log");
  const fs::path data = work / "data";
  auto state = start_up(data);
  BenchApp app(data);
  app.state().manage(state);
  event("R");

  std::atomic<bool> stop{false};
  std::thread keys([&] {
    std::mt19937 rng(seed * 3 + 1);
    auto specs = commands::api_key_commands();
    for (int seq = 0; !stop; ++seq) {
      int pair = static_cast<int>(rng() % 3);
      bool store = rng() % 3 != 0;
      const Pair& p = kPairs[pair];
      if (store) {
        std::string key = "sk-kill-" + std::to_string(trial) + "-" + std::to_string(seq);
        Json req = {{"provider", p.provider}, {"api_key", key}};
        if (p.model) req["model_name"] = p.model;
        event("B K " + std::to_string(pair) + " store " + key);
        auto answer = run_command(app, specs, "store_user_api_key", {{"request", req}});
        event(answer && (*answer)["success"] == true ? "A K" : "X K");
      } else {
        Json args = {{"provider", p.provider}};
        if (p.model) args["modelName"] = p.model;
        event("B K " + std::to_string(pair) + " delete -");
        auto answer = run_command(app, specs, "delete_user_api_key", args);
        event(answer && (*answer)["success"] == true ? "A K" : "X K");
      }
    }
  });
  std::thread rows([&] {
    auto specs = commands::project_commands();
    for (int seq = 0; !stop; ++seq) {
      // The command answers null: the unique name finds the row again.
      const std::string name = "p-" + std::to_string(trial) + "-" + std::to_string(seq);
      Json req = {{"userId", "kill-user"}, {"name", name}, {"description", std::string(2000, 'd')}};
      event("B P");
      auto answer = run_command(app, specs, "create_project", {{"request", req}});
      event(answer ? "A P " + name : std::string("X P"));
    }
  });
  std::thread copies([&] {
    std::mt19937 rng(seed * 7 + 5);
    auto specs = commands::file_commands();
    const char* names[] = {"one.txt", "eight.png", "thirty-two.bin"};
    for (int seq = 0; !stop; ++seq) {
      const fs::path src = work / "src" / names[rng() % 3];
      event("B F");
      auto answer = run_command(app, specs, "add_file",
                                {{"request", {{"filePath", src.string()}, {"originalName", src.filename().string()}}}});
      event(answer ? "A F " + answer->get<std::string>() + " " + src.filename().string() : std::string("X F"));
    }
  });
  keys.join();  // never: the parent kills us
  std::_Exit(0);
}

// --------------------------------------------------------------- the checks

struct KeyState {
  bool present = false, enabled = false;
  std::string key;  // "" when none
  bool operator==(const KeyState&) const = default;
  std::string text() const {
    return present ? std::string(enabled ? "enabled" : "disabled") + (key.empty() ? " without key" : " with " + key)
                   : "absent";
  }
};

struct Counts {
  long corrupted = 0, lost = 0, half = 0, leftovers = 0, failed_answers = 0;
  long answered_keys = 0, answered_rows = 0, answered_copies = 0;
};

struct Trial {
  std::vector<std::string> projects;                       // answered names
  std::vector<std::pair<std::string, std::string>> files;  // answered id, source name
  std::array<KeyState, 3> old_keys;  // after the answered changes
  std::optional<std::pair<int, KeyState>> in_flight;  // a key change begun, not answered
  long failed = 0;
};

KeyState apply(KeyState s, const std::string& op, const std::string& key) {
  if (op == "store") return KeyState{true, true, key};
  if (s.present) s.enabled = false, s.key.clear();
  return s;
}

std::string sqlite_value(sqlite3* db, const std::string& sql, const std::string& bind = {}) {
  sqlite3_stmt* s = nullptr;
  std::string out = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
    if (!bind.empty()) sqlite3_bind_text(s, 1, bind.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) out = sqlite3_column_type(s, 0) == SQLITE_NULL ? "" : (const char*)sqlite3_column_text(s, 0);
    else if (rc == SQLITE_DONE) out = "<none>";
  }
  sqlite3_finalize(s);
  return out;
}

// Runs in a fresh child after the kill: the program's start-up, then every check.
// Prints "C <corrupted> <lost> <half> <leftovers>" and one "K" line per pair.
[[noreturn]] void checker(const fs::path& work, const Trial& t, const std::map<std::string, std::string>& hashes,
                          bool verbose, int report) {
  host::log::init(work / "logs", "checker.log");
  const fs::path data = work / "data";
  long corrupted = 0, lost = 0, half = 0, leftovers = 0;
  auto say = [&](const std::string& what) {
    if (verbose) std::fprintf(stderr, "  %s\n", what.c_str());
  };
  // The settings files as they were left, before start-up could rewrite anything.
  for (const char* name : {kPreferencesFile, kSystemPromptsFile}) {
    auto text = host::fs::read_file(data / name);
    if (!text) continue;
    try {
      if (std::string(name) == kPreferencesFile) parse_preferences(*text);
      else parse_system_prompts(*text);
    } catch (const std::exception& e) {
      ++corrupted, say(std::string(name) + " does not read: " + e.what());
    }
  }
  std::shared_ptr<AppState> state;
  try {
    state = start_up(data);
  } catch (const std::exception& e) {
    ++corrupted, say(std::string("start-up failed: ") + e.what());
  }

  sqlite3* db = nullptr;
  sqlite3_open((data / "quillvane.sqlite").c_str(), &db);
  if (auto ok = sqlite_value(db, "PRAGMA integrity_check"); ok != "ok") ++corrupted, say("integrity_check: " + ok);
  for (const auto& name : t.projects)
    if (sqlite_value(db, "SELECT name FROM projects WHERE name = ?1", name) != name)
      ++lost, say("project lost: " + name);
  std::set<std::string> row_paths;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT file_path FROM files", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) row_paths.insert((const char*)sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  for (const auto& [id, source] : t.files) {
    auto path = sqlite_value(db, "SELECT file_path FROM files WHERE id = ?1", id);
    auto hash = sqlite_value(db, "SELECT hash FROM files WHERE id = ?1", id);
    auto bytes = host::fs::read_file(path);
    if (hash != hashes.at(source) || !bytes || host::crypto::sha256_hex(*bytes) != hash)
      ++lost, say("file lost or changed: " + id);
  }
  sqlite3_close(db);

  // Leftovers: temporary names anywhere in the folder, copies without rows,
  // rows without copies.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory()) continue;
    const auto name = it->path().filename().string();
    const bool in_storage = it->path().parent_path().parent_path() == data / "files";
    if (name.find(".tmp-") != std::string::npos || host::fs::is_temporary_name(name))
      ++leftovers, say("leftover: " + it->path().string());
    else if (in_storage && !row_paths.count(it->path().string()))
      ++leftovers, say("copy without row: " + it->path().string());
  }
  for (const auto& p : row_paths)
    if (!fs::exists(p)) ++leftovers, say("row without copy: " + p);

  // The keys, as the program sees them after start-up.
  std::array<KeyState, 3> now{};
  if (state) {
    const auto& configs = state->inner->preferences.client_configs;
    for (int i = 0; i < 3; ++i) {
      for (const auto& c : configs) {
        std::optional<std::string> model = kPairs[i].model ? std::optional<std::string>(kPairs[i].model) : std::nullopt;
        if (to_string(c.client_type) != kPairs[i].provider || c.completion_model != model) continue;
        now[i] = KeyState{true, c.enabled, c.api_key.value_or("")};
        break;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    bool ok = now[i] == t.old_keys[i] || (t.in_flight && t.in_flight->first == i && now[i] == t.in_flight->second);
    if (!ok) {
      // Enabled without a key or disabled with one is a save applied in part;
      // any other difference lost an answered change.
      bool mixed = now[i].present && now[i].enabled == now[i].key.empty();
      (mixed ? half : lost) += 1;
      say(std::string(kPairs[i].provider) + " came back " + now[i].text() + ", expected " + t.old_keys[i].text() +
          (t.in_flight && t.in_flight->first == i ? " or " + t.in_flight->second.text() : ""));
    }
  }
  // Checked copies go through "delete_file", so that a long run does not
  // fill the disk (the checker is never killed, so this leaves nothing).
  if (state) {
    BenchApp app(data);
    auto specs = commands::file_commands();
    sqlite3_open((data / "quillvane.sqlite").c_str(), &db);
    std::vector<std::string> ids;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM files", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) ids.emplace_back((const char*)sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    for (const auto& id : ids) run_command(app, specs, "delete_file", {{"fileId", id}});
  }
  dprintf(report, "C %ld %ld %ld %ld\n", corrupted, lost, half, leftovers);
  for (int i = 0; i < 3; ++i) dprintf(report, "K %d %d %d %s\n", now[i].present, now[i].enabled, i, now[i].key.c_str());
  std::_Exit(0);
}

// ---------------------------------------------------------------- the parent

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  return out;
}

// The program's log records and start-up lines go to standard output; a
// child of the benchmark keeps them to its log file.
void quiet() {
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, 1);
}

void write_source(const fs::path& path, std::size_t size, std::mt19937& rng) {
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  host::fs::write_file_atomic(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 100, max_ms = 400;
  unsigned seed = static_cast<unsigned>(std::random_device{}());
  bool keep = false, verbose = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--trials" && i + 1 < argc) trials = std::atoi(argv[++i]);
    else if (a == "--max-ms" && i + 1 < argc) max_ms = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--keep") keep = true;
    else if (a == "-v") verbose = true;
    else {
      std::fprintf(stderr, "usage: %s [--trials N] [--max-ms M] [--seed S] [--keep] [-v]\n", argv[0]);
      return 2;
    }
  }
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "bench_kill: no session bus; run it inside scripts/headless-env\n");
    return 2;
  }
  // The program's own credential store, as its start-up installs it.
  host::set_credential_store(host::make_secret_service_store(std::string(quillvane::config::kCredentialSchema)));
  if (!std::getenv("QUILLVANE_VEC0")) {
    auto vec0 = fs::path(__FILE__).parent_path().parent_path().parent_path() /
                "vendor/node_modules/sqlite-vec-linux-x64/vec0.so";
    setenv("QUILLVANE_VEC0", vec0.c_str(), 0);
  }
  const fs::path work = fs::temp_directory_path() / ("qv-kill-" + std::to_string(::getpid()));
  fs::create_directories(work / "src");
  std::mt19937 rng(seed);
  write_source(work / "src" / "one.txt", 1 << 20, rng);
  write_source(work / "src" / "eight.png", 8 << 20, rng);
  write_source(work / "src" / "thirty-two.bin", 32 << 20, rng);
  std::map<std::string, std::string> hashes;
  for (const char* n : {"one.txt", "eight.png", "thirty-two.bin"})
    hashes[n] = host::crypto::sha256_hex(*host::fs::read_file(work / "src" / n));
  std::printf("bench_kill: %d trials, kill within %d ms of readiness, seed %u, folder %s\n", trials, max_ms, seed,
              work.c_str());

  // The default OpenRouter configuration names no model, so the first pair
  // starts out present and disabled; the other two do not exist yet.
  std::array<KeyState, 3> keys = {KeyState{true, false, ""}, KeyState{}, KeyState{}};
  Counts total;
  long during_start = 0, with_copy = 0, with_save = 0;
  for (int trial = 1; trial <= trials; ++trial) {
    int events[2];
    if (::pipe(events) != 0) return 1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(events[0]);
      quiet();
      g_events = events[1];
      worker(work, seed + static_cast<unsigned>(trial), trial);
    }
    ::close(events[1]);
    // One trial in eight kills during start-up (and its clean-up); the others
    // at a random moment after the worker is ready.
    std::string log;
    const bool early = rng() % 8 == 0;
    auto wait_ms = [&](int ms) {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p{events[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
          char buf[4096];
          ssize_t n = ::read(events[0], buf, sizeof buf);
          if (n > 0) log.append(buf, static_cast<std::size_t>(n));
          else std::this_thread::sleep_for(left);
        }
      }
    };
    if (early) {
      wait_ms(static_cast<int>(rng() % 60));
    } else {
      for (int i = 0; i < 1000 && log.find("R\n") == std::string::npos; ++i) wait_ms(10);
      wait_ms(static_cast<int>(rng() % static_cast<unsigned>(max_ms + 1)));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    log += read_all(events[0]);
    ::close(events[0]);
    if (log.find("R\n") == std::string::npos) ++during_start;

    // Replay the events: answered writes and the key change in flight.
    Trial t;
    t.old_keys = keys;
    std::optional<std::tuple<int, std::string, std::string>> begun;
    bool copy_open = false, save_open = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (lines.eof() && !log.ends_with("\n")) break;  // cut mid-line
      std::istringstream w(line);
      std::string kind, what;
      w >> kind >> what;
      if (kind == "B" && what == "K") {
        int pair;
        std::string op, key;
        w >> pair >> op >> key;
        begun = {pair, op, key};
        save_open = true;
      } else if (kind == "A" && what == "K" && begun) {
        auto& [pair, op, key] = *begun;
        t.old_keys[pair] = apply(t.old_keys[pair], op, key);
        ++total.answered_keys;
        begun.reset();
        save_open = false;
      } else if (kind == "X") {
        ++t.failed;
        if (what == "K") begun.reset(), save_open = false;
      } else if (kind == "B" && what == "F") {
        copy_open = true;
      } else if (kind == "A" && what == "P") {
        std::string id;
        w >> id;
        t.projects.push_back(id);
        ++total.answered_rows;
      } else if (kind == "A" && what == "F") {
        std::string id, source;
        w >> id >> source;
        t.files.emplace_back(id, source);
        ++total.answered_copies;
        copy_open = false;
      } else if (kind == "E" && verbose) {
        std::fprintf(stderr, "trial %d: error answer: %s\n", trial, line.c_str());
      }
    }
    if (begun) {
      auto& [pair, op, key] = *begun;
      t.in_flight = std::make_pair(pair, apply(t.old_keys[pair], op, key));
    }
    with_copy += copy_open;
    with_save += save_open;

    int out[2];
    if (::pipe(out) != 0) return 1;
    pid_t check = ::fork();
    if (check == 0) {
      ::close(out[0]);
      quiet();
      checker(work, t, hashes, verbose, out[1]);
    }
    ::close(out[1]);
    std::string report = read_all(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(check, &status, 0);
    long c = 0, l = 0, h = 0, lo = 0;
    if (!report.starts_with("C ") || std::sscanf(report.c_str(), "C %ld %ld %ld %ld", &c, &l, &h, &lo) != 4) {
      std::fprintf(stderr, "trial %d: the checker failed (status %d)\n", trial, status);
      ++c;
    }
    std::istringstream kl(report);
    for (std::string line; std::getline(kl, line);) {
      if (!line.starts_with("K ")) continue;
      int present, enabled, i;
      char key[256] = "";
      std::sscanf(line.c_str(), "K %d %d %d %255s", &present, &enabled, &i, key);
      keys[i] = KeyState{present != 0, enabled != 0, key};
    }
    total.corrupted += c, total.lost += l, total.half += h, total.leftovers += lo;
    total.failed_answers += t.failed;
    if (c || l || h || lo || verbose)
      std::printf("trial %d: corrupted %ld, lost %ld, half-applied %ld, leftovers %ld\n", trial, c, l, h, lo);
    std::fflush(stdout);
  }
  std::printf(
      "trials %d (killed during start-up %ld, with a copy in flight %ld, with a key save in flight %ld)\n"
      "answered before the kills: %ld key changes, %ld project rows, %ld file copies; failed answers %ld\n"
      "corrupted %ld, lost answered writes %ld, half-applied saves %ld, leftovers %ld\n",
      trials, during_start, with_copy, with_save, total.answered_keys, total.answered_rows, total.answered_copies,
      total.failed_answers, total.corrupted, total.lost, total.half, total.leftovers);
  if (!keep) fs::remove_all(work);
  bool clean = total.corrupted + total.lost + total.half + total.leftovers + total.failed_answers == 0;
  return clean ? 0 : 1;
}
