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

}  // namespace quillvane::db
