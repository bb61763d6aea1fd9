// A fresh database in a temporary folder for each test, commands called the
// way the command table calls them, and a stand-in application.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/async.hpp"
#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "src/commands/command.hpp"
#include "src/db/connection.hpp"
#include "src/db/db_path.hpp"
#include "src/db/startup.hpp"
#include "support/commands/command_call.hpp"
#include "support/temp_dir.hpp"

namespace qvdbtest {

using host::Json;

// Points the vector extension at the copy installed under vendor/ (the test
// executables do not sit next to one).
inline void use_vendor_vec0() {
  if (const char* src = std::getenv("QV_SOURCE_DIR")) {
    auto so = std::filesystem::path(src) / "vendor/node_modules/sqlite-vec-linux-x64/vec0.so";
    setenv("QUILLVANE_VEC0", so.c_str(), 0);
  }
}

// A raw connection for looking at the file behind the commands' backs.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
    exec("PRAGMA foreign_keys = ON");
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "exec failed";
      sqlite3_free(err);
      throw std::runtime_error(m + " in: " + sql);
    }
  }
  // Every row of a query, each value as text (nullopt for NULL).
  std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    std::vector<std::vector<std::optional<std::string>>> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::optional<std::string>> row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) row.push_back(std::nullopt);
        else row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return out;
  }
  // The single value of a one-row, one-column query.
  std::optional<std::string> value(const std::string& sql) {
    auto r = rows(sql);
    if (r.empty() || r[0].empty()) return std::nullopt;
    return r[0][0];
  }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A command's outcome, from running it as the page does (qvtest::call_command).
using CallResult = qvtest::CommandOutcome;

// Logs to a file of the test's own and a fresh database file.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_vendor_vec0();
    host::log::init(tmp.path() / "logs", "test.log");
    quillvane::db::testing::reset_db_path();
    testing::internal::CaptureStdout();  // keeps start-up lines out of the test output
    host::block_on(quillvane::db::init_database_at(data_dir()));
    host::log::flush();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { quillvane::db::testing::reset_db_path(); }

  std::filesystem::path data_dir() const { return tmp.path() / "data"; }
  std::filesystem::path db_file() const { return data_dir() / "quillvane.sqlite"; }
  std::string log_text() const { return host::fs::read_file(tmp.path() / "logs" / "test.log").value_or(""); }

  qvtest::TempDir tmp;
};

// An application with only what the database code asks of it.
class FakeDialogs : public host::Dialogs {
 public:
  void message(const std::string& title, const std::string& text, host::MessageKind) override {
    // Written to standard error so that a test of a process that ends can see it.
    std::fprintf(stderr, "DIALOG [%s] %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
  }
  bool ask(const std::string&, const std::string&, const std::string&, const std::string&,
           host::MessageKind) override {
    return false;
  }
};

class FakeApp : public host::App {
 public:
  explicit FakeApp(std::filesystem::path data) { dirs_.data = std::move(data); }
  const host::AppContext& context() const override { return context_; }
  const host::AppDirs& dirs() const override {
    if (dirs_throw_) throw std::runtime_error("no home directory");
    return dirs_;
  }
  host::StateRegistry& state() override { return state_; }
  host::Dialogs& dialogs() override { return dialogs_; }
  host::FacilityRegistry& facilities() override { return facilities_; }
  host::Window* window(std::string_view) override { return nullptr; }
  void exit(int code) override { std::_Exit(code); }
  void set_dirs_throw() { dirs_throw_ = true; }

 private:
  host::AppContext context_;
  host::AppDirs dirs_;
  host::StateRegistry state_;
  FakeDialogs dialogs_;
  host::FacilityRegistry facilities_;
  bool dirs_throw_ = false;
};

}  // namespace qvdbtest
