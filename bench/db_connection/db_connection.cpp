// The cost of one database command's connection: get_connection (new worker
// thread, open, extension load, settings, schema), one small query, then dropping the
// handle (the queue closes; the thread closes the connection and ends on its
// own, nobody waits for it). Median over many, then the same work phase by
// phase on the calling thread.
//
//   build/bench/bench_db_connection [iterations]     (default 1000)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/async.hpp"
#include "src/db/connection.hpp"
#include "src/db/db_path.hpp"
#include "src/db/startup.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double median_us, p90_us, p99_us;
};

Stats summarize(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
  return {at(0.5), at(0.9), at(0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  auto dir = std::filesystem::temp_directory_path() / ("qv-bench-db-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Not next to the executable here: take the copy under vendor/.
  auto vec0 = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
              "vendor/node_modules/sqlite-vec-linux-x64/vec0.so";
  setenv("QUILLVANE_VEC0", vec0.c_str(), 0);
  host::block_on(quillvane::db::init_database_at(dir));

  auto one_command = []() -> host::Async<long long> {
    auto conn = co_await quillvane::db::get_connection();
    auto work = [](sqlite3* db) {
      sqlite3_stmt* s = nullptr;
      long long n = -1;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM projects WHERE user_id = 'bench'", -1, &s, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
      return n;
    };
    co_return co_await conn.call(std::move(work));
  };

  // Warm-up: first open loads the extension, page cache, etc.
  for (int i = 0; i < 20; ++i) host::block_on(one_command());

  std::vector<double> full, raw;
  full.reserve(iterations);
  for (int i = 0; i < iterations; ++i) {
    auto t0 = Clock::now();
    long long n = host::block_on(one_command());
    auto t1 = Clock::now();
    if (n != 0) return 1;
    full.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  // For comparison: the same open, query and close on the calling thread.
  auto file = dir / "quillvane.sqlite";
  for (int i = 0; i < iterations; ++i) {
    auto t0 = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM projects WHERE user_id = 'bench'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    raw.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  // Where a command's connection spends its time, phase by phase on the
  // calling thread: a thread started and ended, the open (with the vector
  // extension), the settings, the query, the close.
  std::vector<double> t_thread, t_open, t_pragmas, t_query, t_close;
  auto us = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
  };
  for (int i = 0; i < iterations; ++i) {
    auto t0 = Clock::now();
    std::thread([] {}).join();
    auto t1 = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    auto t2 = Clock::now();
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    auto t3 = Clock::now();
    sqlite3_exec(db, "SELECT count(*) FROM projects WHERE user_id = 'bench'", nullptr, nullptr, nullptr);
    auto t4 = Clock::now();
    sqlite3_close(db);
    auto t5 = Clock::now();
    t_thread.push_back(us(t0, t1));
    t_open.push_back(us(t1, t2));
    t_pragmas.push_back(us(t2, t3));
    t_query.push_back(us(t3, t4));
    t_close.push_back(us(t4, t5));
  }
  std::filesystem::remove_all(dir);

  std::fprintf(stderr,
               "phases on the calling thread (medians): thread start+end %.0f us, open with extension %.0f us, "
               "settings %.0f us, first query (schema read) %.0f us, close %.0f us\n",
               summarize(t_thread).median_us, summarize(t_open).median_us, summarize(t_pragmas).median_us,
               summarize(t_query).median_us, summarize(t_close).median_us);
  auto f = summarize(full), r = summarize(raw);
  std::fprintf(stderr,
               "db connection per command (%d runs): median %.0f us, p90 %.0f us, p99 %.0f us\n"
               "  same open+query+close without the worker thread: median %.0f us, p90 %.0f us\n",
               iterations, f.median_us, f.p90_us, f.p99_us, r.median_us, r.p90_us);
  return 0;
}
