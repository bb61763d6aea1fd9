// The end of a connection: dropping the last handle never makes the dropping
// thread (a pool worker) wait for the connection's own thread, which finishes
// its queue and closes the SQLite handle by itself.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <functional>
#include <thread>

#include "db_fixture.hpp"
#include "support/files.hpp"

namespace {

using namespace qvdbtest;
namespace db = quillvane::db;
using namespace std::chrono_literals;

// True once the condition holds, polling for at most a few seconds: a
// deadline for a fault, not a speed figure.
bool eventually(const std::function<bool()>& done) { return qvtest::eventually(done, 5s); }

TEST(ConnectionEnd, DroppingTheLastHandleOnAPoolWorkerDoesNotWaitForTheClose) {
  qvtest::TempDir tmp;
  use_vendor_vec0();
  const auto file = tmp / "c.sqlite";
  { RawDb(file).exec("CREATE TABLE t (x INTEGER)"); }
  auto conn = host::block_on(db::open_connection(file));

  // A work item that nobody awaits keeps the connection's thread busy with a
  // write lock held until the test lets it go.
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<bool> item_started{false};
  ASSERT_TRUE(db::detail::enqueue(*conn.impl, [gate, &item_started](sqlite3* h) {
    ASSERT_NE(h, nullptr);
    sqlite3_exec(h, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    item_started = true;
    gate.wait();
  }));
  ASSERT_TRUE(eventually([&] { return item_started.load(); }));

  // The last handle goes on a pool worker while the item still runs.
  std::atomic<bool> dropped{false};
  asio::post(host::pool(), [c = std::move(conn), &dropped]() mutable {
    c = db::ConnectionHandle{};
    dropped = true;
  });
  EXPECT_TRUE(eventually([&] { return dropped.load(); })) << "the pool worker waited for the connection's thread";

  // Let the item end: the thread closes the handle by itself, which rolls
  // back the open transaction and gives up the write lock.
  release.set_value();
  RawDb raw(file);
  EXPECT_TRUE(eventually([&] { return sqlite3_exec(raw.get(), "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK; }))
      << "the connection was never closed";
  EXPECT_EQ(raw.value("SELECT count(*) FROM t"), "0");
}

}  // namespace

namespace {

host::Async<void> nothing() { co_return; }

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The connection's thread starts before the file is opened; when the open
// fails the thread must end too, not wait for a connection forever.
TEST(ConnectionEnd, AFailedOpenLeavesNoThreadBehind) {
  qvtest::TempDir tmp;
  use_vendor_vec0();
  std::filesystem::create_directories(tmp / "dir.sqlite");
  host::block_on(nothing());  // the pool's own threads exist before counting
  const auto before = thread_count();
  for (int i = 0; i < 5; ++i) {
    try {
      host::block_on(db::open_connection(tmp / "dir.sqlite"));
      ADD_FAILURE() << "a directory opened as a database";
    } catch (const db::DbError& e) {
      EXPECT_STRNE(e.what(), "");
    }
  }
  EXPECT_TRUE(eventually([&] { return thread_count() <= before; }))
      << thread_count() - before << " connection threads still waiting";
}

}  // namespace
