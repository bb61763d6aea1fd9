// Stand-in until the database work lands; replaced by connection.cpp.
#include <cstdio>
#include <cstdlib>

#include "src/db/connection.hpp"

namespace quillvane::db {
// With an empty cause chain, chain() equals the message; otherwise it is the message, a colon and
// a blank, then the cause.
DbError::DbError(std::string message, std::string cause_chain)
    : std::runtime_error(message), chain_(cause_chain.empty() ? message : message + ": " + cause_chain) {}
class Connection {};
namespace detail {
// Refuses every work item, so call_on answers any call with ConnectionClosed.
bool enqueue(Connection&, std::function<void(sqlite3*)>) { return false; }
}  // namespace detail
host::Async<ConnectionHandle> get_connection() {
  throw DbError("Database path not initialized");
  co_return ConnectionHandle{};
}
host::Async<void> init_database_at(const std::filesystem::path&) { co_return; }
host::Async<void> init_database(host::App& app) { co_await init_database_at(app.dirs().data); }
// Prints only the outermost message, not the chain, and ends the process with status 1.
void fail_startup(host::App&, const DbError& e) {
  std::fprintf(stderr, "Cannot continue without database: %s\n", e.what());
  std::exit(1);
}
}  // namespace quillvane::db
