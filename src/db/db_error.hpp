// The database layer's error: a message with its chain of causes.
#pragma once
#include <stdexcept>
#include <string>

namespace quillvane::db {

// what() is the outermost message; chain() joins every message with ": "
// (outermost first).
class DbError : public std::runtime_error {
 public:
  explicit DbError(std::string message, std::string cause_chain = {});
  const std::string& chain() const { return chain_; }

 private:
  std::string chain_;
};

// A row that is there but whose stored values cannot be read into its record
// (a column of the wrong type, written by something other than this program).
// Kept apart from a failed statement so that a caller can say so.
class UnreadableRow : public DbError {
 public:
  using DbError::DbError;
};

}  // namespace quillvane::db
