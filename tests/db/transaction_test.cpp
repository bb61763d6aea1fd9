// The write-transaction step: whatever fails inside it, the transaction is
// rolled back before the failure goes on, so the write lock is free for the
// next writer while the failing command still holds its connection.
#include <stdexcept>
#include <string>

#include "db_fixture.hpp"
#include "src/db/transaction.hpp"

namespace {

using namespace qvdbtest;
namespace db = quillvane::db;

struct OwnError {
  int code;
};

host::Async<void> insert_row(db::ConnectionHandle& connection, int value) {
  auto work = [value](sqlite3* h) {
    std::string sql = "INSERT INTO t VALUES (" + std::to_string(value) + ")";
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw db::DbError("insert failed");
  };
  co_await connection.call(std::move(work));
}

// Another connection takes the write lock without waiting, or fails at once.
bool write_lock_is_free(const std::filesystem::path& file) {
  RawDb other(file);
  sqlite3_busy_timeout(other.get(), 0);
  if (sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return true;
}

TEST(WriteTransaction, AnyFailureRollsBackAtOnceAndIsPassedOnAsItWas) {
  qvtest::TempDir tmp;
  use_vendor_vec0();
  const auto file = tmp / "t.sqlite";
  { RawDb(file).exec("CREATE TABLE t (x INTEGER)"); }

  struct Case {
    const char* name;
    std::function<void()> fail;
    std::function<bool(std::exception_ptr)> is_it;
  };
  auto is = []<class E>(E*) {
    return [](std::exception_ptr p) {
      try {
        std::rethrow_exception(p);
      } catch (const E&) {
        return true;
      } catch (...) {
        return false;
      }
    };
  };
  const Case cases[] = {
      {"a database error", [] { throw db::DbError("engine words"); }, is(static_cast<db::DbError*>(nullptr))},
      {"an unexpected exception", [] { throw std::out_of_range("vector index"); },
       is(static_cast<std::out_of_range*>(nullptr))},
      {"something that is no exception class", [] { throw OwnError{7}; }, is(static_cast<OwnError*>(nullptr))},
  };
  for (const auto& c : cases) {
    auto conn = host::block_on(db::open_connection(file));
    std::exception_ptr failure;
    try {
      host::block_on(db::in_write_transaction(conn, [&]() -> host::Async<void> {
        co_await insert_row(conn, 1);
        c.fail();
      }));
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << c.name;
    EXPECT_TRUE(c.is_it(failure)) << c.name;
    // The command still holds its connection here: the lock must be free anyway.
    EXPECT_TRUE(write_lock_is_free(file)) << c.name << ": the write lock is still held";
    EXPECT_EQ(RawDb(file).value("SELECT count(*) FROM t"), "0") << c.name;
    // The same connection goes on writing outside any transaction.
    host::block_on(insert_row(conn, 2));
    EXPECT_EQ(RawDb(file).value("SELECT count(*) FROM t WHERE x = 2"), "1") << c.name;
    RawDb(file).exec("DELETE FROM t");
  }
}

TEST(WriteTransaction, ABodyThatEndsCommitsAndABusyBeginChangesNothing) {
  qvtest::TempDir tmp;
  use_vendor_vec0();
  const auto file = tmp / "t.sqlite";
  { RawDb(file).exec("CREATE TABLE t (x INTEGER)"); }
  auto conn = host::block_on(db::open_connection(file));
  host::block_on(db::in_write_transaction(conn, [&]() -> host::Async<void> {
    co_await insert_row(conn, 1);
    co_await insert_row(conn, 2);
  }));
  EXPECT_EQ(RawDb(file).value("SELECT count(*) FROM t"), "2");
  EXPECT_TRUE(write_lock_is_free(file));

  // A BEGIN that cannot get the lock fails with the engine's error and the
  // body never runs.
  auto quick = [](sqlite3* h) { sqlite3_busy_timeout(h, 1); };
  host::block_on(conn.call(std::move(quick)));
  RawDb holder(file);
  holder.exec("BEGIN IMMEDIATE");
  bool ran = false;
  EXPECT_THROW(host::block_on(db::in_write_transaction(conn, [&]() -> host::Async<void> {
                 ran = true;
                 co_return;
               })),
               db::DbError);
  EXPECT_FALSE(ran);
  holder.exec("ROLLBACK");
}

}  // namespace
