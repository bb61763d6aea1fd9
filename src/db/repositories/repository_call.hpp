// How every repository method reaches its connection: one work item on the
// connection's thread, whose failure is logged there with the engine's own
// text and answered as the method's message with the cause beneath it.
#pragma once
#include <exception>
#include <type_traits>
#include <utility>

#include "host/async.hpp"
#include "host/log.hpp"
#include "src/db/connection.hpp"

namespace quillvane::db {

// `target` is the repository's log target, `message` the method's own error
// text. Pass `work` as a named object (std::move(work)), never as a lambda
// written in the call: GCC 12 mis-copies a lambda or braced temporary that
// initialises a coroutine's by-value parameter directly, and its captures are
// then freed twice.
template <class F>
auto repository_call(ConnectionHandle& connection, const char* target, const char* message, F work)
    -> host::Async<std::invoke_result_t<F, sqlite3*>> {
  auto logged = [target, work = std::move(work)](sqlite3* db) mutable {
    try {
      return work(db);
    } catch (const std::exception& e) {
      host::log::error(target, "Raw Sqlite error: {}", e.what());
      throw;
    }
  };
  try {
    co_return co_await connection.call(std::move(logged));
  } catch (const UnreadableRow& e) {
    throw UnreadableRow(message, e.chain());
  } catch (const DbError& e) {
    throw DbError(message, e.chain());
  } catch (const std::exception& e) {
    throw DbError(message, e.what());
  }
}

}  // namespace quillvane::db
