// One database per test process (the database path is set once per process):
// every test works under user ids of its own so that tests stay independent.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/json.hpp"
#include "support/commands/command_call.hpp"
#include "src/contracts/knowledge_item_model.hpp"

namespace kt {

using host::Json;

struct Env {
  std::filesystem::path root;
  std::filesystem::path db_file;
  std::filesystem::path log_file;
};

// Initialises the database and the log file on first use.
const Env& env();

// The log lines written from now on.
class LogTail {
 public:
  LogTail();
  std::vector<std::string> lines() const;
  // Messages (the text after "] ") of lines that contain `needle`.
  std::vector<std::string> messages(const std::string& needle) const;

 private:
  std::uintmax_t start_;
};

// A command's outcome: the answer, or the rejection text.
using Answer = qvtest::CommandOutcome;
// Runs one command as the page does (qvtest::call_command) in this environment.
Answer invoke(const std::string& name, Json args);

// Direct access to the test database, for setting up rows the commands
// cannot write and for checking what they stored.
class Sql {
 public:
  Sql();
  ~Sql();
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;
  void exec(const std::string& sql);
  // First column of the first row as text (NULL as none).
  std::optional<std::string> text(const std::string& sql, const std::vector<std::string>& params = {});
  std::int64_t integer(const std::string& sql, const std::vector<std::string>& params = {});
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A model with sensible defaults for one user's item.
quillvane::contracts::KnowledgeItemModel make_model(const std::string& user_id, const std::string& id,
                                                    const std::string& kind, const std::string& title);
// Inserts through the repository.
void insert_model(const quillvane::contracts::KnowledgeItemModel& model);

// A fresh, unique id (UUID v7) for test rows.
std::string new_id();

}  // namespace kt
