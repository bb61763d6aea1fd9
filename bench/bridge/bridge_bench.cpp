// Bridge round trip and cold start of the real window, driven through
// WebKitWebDriver. Run it inside scripts/headless-env (bench/bridge.sh does).
//
//   bench_bridge [--calls N] [--starts N]
//
// Round trip: N sequential calls of the application-information request
// ("plugin:app|version") from the page, timed in the page in batches of ten
// (the page's clock has millisecond resolution).
// Cold start: from the program's process start (its start time in /proc) to
// the end of the page's entry script (DOMContentLoaded follows the module
// scripts), over several fresh launches.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/webdriver.hpp"

namespace {

using nlohmann::json;

// Nearest-rank percentile on a sorted copy, with the index rounded: for 200 batch means and p =
// 99, 0.99 × 199 + 0.5 = 197.51, so v[197] is used. An empty vector gives 0.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  std::size_t i = std::min(v.size() - 1, std::size_t(p / 100.0 * double(v.size() - 1) + 0.5));
  return v[i];
}

// Start time of the newest process of `binary` in this private session, in
// milliseconds since the epoch.
double process_start_ms(const std::string& binary) {
  // A process counts as one of this session only if its environment holds exactly "HOME=<this
  // HOME>" followed by a NUL, which keeps out instances started under another home.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // Field 22 of /proc/<pid>/stat is the start time in clock ticks since boot, and btime is boot
  // time in epoch seconds. For example, btime 1000, start 250 and 100 ticks give (1000 + 2.5) ×
  // 1000 = 1002500 ms.
  long ticks = sysconf(_SC_CLK_TCK);
  long long btime = 0;
  {
    std::ifstream stat("/proc/stat");
    std::string key;
    while (stat >> key)
      if (key == "btime") {
        stat >> btime;
        break;
      }
  }
  // This stays 0 when nothing matches, and main drops a launch whose start is 0.
  double best = 0;
  for (auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    // Links that cannot be read, as for other users' processes, set ec and are skipped.
    if (ec || exe != std::filesystem::canonical(binary, ec)) continue;
    std::ifstream env(entry.path() / "environ", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(env)), {});
    if (all.find("HOME=" + home + '\0') == std::string::npos) continue;
    std::ifstream st(entry.path() / "stat");
    std::string line;
    std::getline(st, line);
    // The command name in field 2 is parenthesised and may contain spaces or ')', so parsing
    // starts after the last ')'. Skipping ") " makes the first token field 3.
    auto close = line.rfind(')');
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    unsigned long long start = 0;
    for (int i = 3; i <= 22 && fields >> f; ++i)
      if (i == 22) start = std::stoull(f);
    double ms = (double(btime) + double(start) / double(ticks)) * 1000.0;
    // The largest start time is the newest matching process, which is the launch just made.
    best = std::max(best, ms);
  }
  return best;
}

bool wait_until_ended() {
  // If the lock file is missing, or an exclusive non-blocking flock on it succeeds, no running
  // instance holds it. The loop polls 400 × 25 ms, about 10 s, before giving up.
  std::string lock = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/com.quillvane.app.lock";
  for (int i = 0; i < 400; ++i) {
    int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    if (free) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// The page has finished loading and the bridge object is present.
const char* kReady = "return document.readyState === 'complete' && !!window.quillvane";

}  // namespace

int main(int argc, char** argv) {
  int calls = 2000, starts = 7;
  // Flags are read in pairs, and a trailing flag without a value is ignored. atoi turns a
  // non-number into 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--calls")) calls = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--starts")) starts = std::atoi(argv[i + 1]);
  }
  std::string app = qvtest::app_binary();

  try {
    // Round trip.
    {
      qvtest::WebDriver driver(app);
      if (!driver.wait_for(kReady)) throw std::runtime_error("the page did not load");
      // With calls = 2000 the result holds 200 batch means. A count that is not a multiple of ten
      // rounds up, so 25 runs 3 batches of 30 calls. A rejection passes a string instead, which
      // the is_array check reports.
      json times = driver.execute_async(R"JS(
        const n = arguments[0], done = arguments[1];
        (async () => {
          for (let i = 0; i < 50; i++) await window.quillvane.invoke('plugin:app|version');  // warm-up
          // The page's clock ticks in whole milliseconds: time batches of
          // ten sequential calls and report the mean call of each batch.
          const t = [], batch = 10;
          for (let i = 0; i < n; i += batch) {
            const s = performance.now();
            for (let j = 0; j < batch; j++) await window.quillvane.invoke('plugin:app|version');
            t.push((performance.now() - s) / batch);
          }
          return t;
        })().then(done, e => done(String(e)));
      )JS",
                                        json::array({calls}));
      if (!times.is_array()) throw std::runtime_error("round trip failed: " + times.dump());
      std::vector<double> v = times.get<std::vector<double>>();
      std::printf("bridge round trip (plugin:app|version, %d calls in batches of 10): median %.3f ms, p99 %.3f ms\n", calls,
                  percentile(v, 50), percentile(v, 99));
    }
    // The next launch waits until the lock is free, so process_start_ms cannot pick up the
    // previous instance.
    if (!wait_until_ended()) throw std::runtime_error("the program did not end with its session");

    // Cold start.
    std::vector<double> cold;
    for (int i = 0; i < starts; ++i) {
      qvtest::WebDriver driver(app);
      if (!driver.wait_for(kReady, std::chrono::seconds(30))) throw std::runtime_error("the page did not load");
      double started = process_start_ms(app);
      // timeOrigin plus domContentLoadedEventStart is in epoch milliseconds, the same scale as
      // process_start_ms.
      json dcl = driver.execute(
          "const n = performance.getEntriesByType('navigation')[0];"
          "return performance.timeOrigin + n.domContentLoadedEventStart;");
      // Launches without a matched process or a numeric result are left out, so cold.size() can be
      // smaller than starts.
      if (started > 0 && dcl.is_number()) cold.push_back(dcl.get<double>() - started);
      if (std::getenv("QV_BENCH_VERBOSE"))
        std::fprintf(stderr, "start: navigation begins %.0f ms after the process, entry script done %.0f ms later\n",
                     driver.execute("return performance.timeOrigin").get<double>() - started,
                     dcl.get<double>() - driver.execute("return performance.timeOrigin").get<double>());
      // The session is ended and its lock release awaited before the next launch, for the same
      // reason as after the round trip.
      driver.end_session();
      if (!wait_until_ended()) throw std::runtime_error("the program did not end with its session");
    }
    // The min and max are guarded because every launch may have been dropped.
    std::printf("cold start to the entry script (%zu starts): median %.0f ms (min %.0f, max %.0f)\n", cold.size(),
                percentile(cold, 50), cold.empty() ? 0 : *std::min_element(cold.begin(), cold.end()),
                cold.empty() ? 0 : *std::max_element(cold.begin(), cold.end()));
  } catch (const std::exception& e) {
    // Any thrown failure (a page that did not load, a bad result, or a program that kept its lock)
    // ends the run with status 1.
    std::fprintf(stderr, "bench_bridge: %s\n", e.what());
    return 1;
  }
  return 0;
}
