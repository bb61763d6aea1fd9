// Listing speed in one user's library: the first page of 20 and a page at
// offset 5000 in every sort order, with a kind, a project and a time filter,
// and the count, each through the command the interface calls (new
// connection, statement, conversion, JSON answer text), for libraries of
// 1,000, 10,000 and 100,000 items of realistic size. Beside each figure, the
// floor: the same statement on a connection held open on the calling thread.
//
//   bench_knowledge_listing [sizes...] [--runs N]
//
// Each size runs in a child process of its own with a fresh database file in a
// temporary folder (the database path is fixed once per process).
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/async.hpp"
#include "src/commands/command.hpp"
#include "src/contracts/content_data.hpp"
#include "src/contracts/knowledge_item_filters.hpp"
#include "src/db/repositories/knowledge_items_repository.hpp"
#include "src/db/connection.hpp"
#include "src/db/db_path.hpp"
#include "src/db/startup.hpp"
#include "src/db/utils.hpp"

namespace {

using host::Json;
using Clock = std::chrono::steady_clock;

const char* kKinds[] = {"codeSnippet", "documentation", "link", "design", "openapi", "note", "githubRepo", "runbook"};
const std::string kUser = "auth0|bench-user";

std::string filler(std::mt19937_64& rng, std::size_t size) {
  static const std::string words[] = {"async ", "SELECT ", "function ", "return ", "config ", "index ", "cache ",
                                      "request ", "handler ", "{ }\n", "// note\n", "value = 42;\n"};
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) out += words[rng() % std::size(words)];
  out.resize(size);
  return out;
}

// Rows as "create_knowledge_item" writes them, inserted in one transaction.
void fill(const std::filesystem::path& db_file, int count) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "INSERT INTO projects (id, user_id, name, created_at, updated_at) VALUES "
               "('bench-p1','auth0|bench-user','P1',0,0),('bench-p2','auth0|bench-user','P2',0,0)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO knowledge_items (id, user_id, title, content, content_hash, knowledge_item_type, "
                     "content_format, source, source_type, metadata, is_favourite, created_at, updated_at, "
                     "embedding_status, file_id, project_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, 'user', ?8, "
                     "?9, ?10, ?11, 'pending', NULL, ?12)",
                     -1, &st, nullptr);
  std::mt19937_64 rng(7);
  const std::int64_t now = quillvane::db::current_timestamp();
  for (int i = 0; i < count; ++i) {
    // Most items carry a few kilobytes; one in fifty a hundred kilobytes.
    std::size_t size = (i % 50 == 0) ? 100 * 1024 : 1024 + rng() % (6 * 1024);
    quillvane::contracts::ContentData c;
    c.content = filler(rng, size);
    c.language = "typescript";
    c.url = "https://example.com/doc/" + std::to_string(i);
    auto content = quillvane::contracts::to_json_text(c);
    auto hash = quillvane::contracts::content_hash(content);
    std::string metadata = R"({"description":"Item number )" + std::to_string(i) +
                           R"( with a short description","tags":["tag)" + std::to_string(i % 37) +
                           R"(","shared"],"projectName":null,"isStarred":false})";
    std::string id = quillvane::db::new_uuid_v7();
    std::string title = "Item " + std::to_string(rng() % 100000);
    std::int64_t created = now - static_cast<std::int64_t>(rng() % (365 * 86400));
    std::int64_t updated = created + static_cast<std::int64_t>(rng() % 86400);
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, kUser.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, content.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, kKinds[i % 8], -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 7, "typescript", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 8, metadata.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 9, i % 10 == 0 ? 1 : 0);
    sqlite3_bind_int64(st, 10, created);
    sqlite3_bind_int64(st, 11, updated);
    if (i % 3 == 0) sqlite3_bind_text(st, 12, (i % 2) ? "bench-p1" : "bench-p2", -1, SQLITE_STATIC);
    else sqlite3_bind_null(st, 12);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const quillvane::commands::CommandSpec& command(std::string_view name) {
  static const auto specs = quillvane::commands::knowledge_item_commands();
  for (const auto& s : specs)
    if (s.name == name) return s;
  std::fprintf(stderr, "no command %.*s\n", static_cast<int>(name.size()), name.data());
  std::exit(1);
}

// One call as the bridge makes it, including the answer's JSON text.
std::size_t call(std::string_view name, const Json& args) {
  host::CommandMessage m;
  m.name = std::string(name);
  m.args = args;
  const auto& spec = command(name);
  if (spec.run_text) return host::block_on(spec.run_text(m)).size();
  Json answer = host::block_on(spec.run(m));
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace).size();
}

struct Result {
  double median_ms, min_ms;
  std::size_t answer_bytes;
};

template <class F>
Result measure_fn(F&& once, int runs) {
  std::vector<double> ms;
  std::size_t bytes = once();  // warm-up: page cache, statement paths
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    bytes = once();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), bytes};
}

// The floor: the same statement with the same bound values on a connection
// held open on this thread, every column of every row read, nothing else (no
// connection of its own, no worker thread, no records, no JSON).
std::size_t floor_once(sqlite3* db, const quillvane::db::FindManyQuery& q) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, q.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::exit(1);
  for (std::size_t i = 0; i < q.values.size(); ++i) {
    const auto& v = q.values[i];
    if (v.kind == quillvane::db::FindManyQuery::Value::Kind::Text)
      sqlite3_bind_text(st, static_cast<int>(i + 1), v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
    else
      sqlite3_bind_int64(st, static_cast<int>(i + 1), v.integer);
  }
  std::size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
  sqlite3_finalize(st);
  return bytes;
}

void run_size(const std::filesystem::path& dir, int count, int runs) {
  host::block_on(quillvane::db::init_database_at(dir));
  auto t0 = Clock::now();
  fill(dir / "quillvane.sqlite", count);
  double fill_s = std::chrono::duration<double>(Clock::now() - t0).count();
  auto db_mb = static_cast<double>(std::filesystem::file_size(dir / "quillvane.sqlite")) / (1024 * 1024);

  sqlite3* floor_db = nullptr;
  sqlite3_open_v2((dir / "quillvane.sqlite").c_str(), &floor_db, SQLITE_OPEN_READWRITE, nullptr);

  // What the library browser sends for its pages, with each sort order and
  // the kind and project filters.
  auto filters = [](const char* sort, Json extra = Json::object()) {
    Json f = {{"knowledgeItemType", nullptr}, {"isFavourite", nullptr}, {"projectId", ""},
              {"sortOrder", sort},         {"filterType", "all"},     {"tags", Json::array()}};
    for (auto& [k, v] : extra.items()) f[k] = v;
    return f;
  };
  struct Op {
    std::string label;
    Json filters;
    std::int64_t offset;
  };
  std::vector<Op> ops;
  for (const char* sort : {"updated", "recent", "oldest", "alphabetical", "alphabetical-desc"}) {
    ops.push_back({std::string("first page, ") + sort, filters(sort), 0});
    ops.push_back({std::string("offset 5000, ") + sort, filters(sort), 5000});
  }
  ops.push_back({"first page, kind", filters("updated", {{"knowledgeItemType", "note"}}), 0});
  ops.push_back({"offset 5000, kind", filters("updated", {{"knowledgeItemType", "note"}}), 5000});
  ops.push_back({"first page, project", filters("updated", {{"projectId", "bench-p1"}}), 0});
  ops.push_back({"offset 5000, project", filters("updated", {{"projectId", "bench-p1"}}), 5000});
  ops.push_back({"first page, quarter", filters("updated", {{"filterType", "quarter"}}), 0});

  std::printf("items %d: database %.0f MB, filled in %.1f s\n", count, db_mb, fill_s);
  std::printf("  %-28s %12s %12s %10s %12s\n", "", "median ms", "min ms", "floor ms", "answer bytes");
  for (const auto& op : ops) {
    Json args = {{"userId", kUser}, {"limit", 20}, {"offset", op.offset}, {"filters", op.filters}};
    auto r = measure_fn([&] { return call("get_knowledge_items", args); }, runs);
    auto q = quillvane::db::build_find_many_query(kUser, 20, op.offset,
                                                  quillvane::contracts::read_knowledge_item_filters(op.filters),
                                                  quillvane::db::current_timestamp());
    auto f = measure_fn([&] { return floor_once(floor_db, q); }, runs);
    std::printf("  %-28s %12.3f %12.3f %10.3f %12zu\n", op.label.c_str(), r.median_ms, r.min_ms, f.median_ms,
                r.answer_bytes);
  }
  auto r = measure_fn([&] { return call("get_knowledge_items_count", {{"userId", kUser}}); }, runs);
  quillvane::db::FindManyQuery count_q{"SELECT COUNT(*) FROM knowledge_items WHERE user_id = ?1",
                                       {{quillvane::db::FindManyQuery::Value::Kind::Text, kUser, 0}}};
  auto f = measure_fn([&] { return floor_once(floor_db, count_q); }, runs);
  std::printf("  %-28s %12.3f %12.3f %10.3f %12zu\n", "count", r.median_ms, r.min_ms, f.median_ms, r.answer_bytes);
  sqlite3_close(floor_db);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int runs = 21;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else sizes.push_back(std::atoi(a.c_str()));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::printf("knowledge listing benchmark, SQLite %s, %d timed runs per figure\n", sqlite3_libversion(), runs);
  std::fflush(stdout);
  for (int count : sizes) {
    // Made and removed here, so that a child that dies leaves nothing behind.
    char tmpl[] = "/tmp/qv-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::path dir(tmpl);
    pid_t pid = fork();
    if (pid == 0) {
      run_size(dir, count, runs);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "size %d failed\n", count);
      return 1;
    }
  }
  return 0;
}
