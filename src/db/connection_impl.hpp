#pragma once
// Template part of ConnectionHandle::call.
#include <optional>
#include <type_traits>

namespace quillvane::db {

namespace detail {
// A queued work item. It is always invoked exactly once: with the open
// connection, or with nullptr when the worker ended before reaching it, so an
// awaiting task is never left without an answer.
using WorkItem = std::function<void(sqlite3*)>;
// Queues `item` on the connection's worker thread; false when the queue is closed.
bool enqueue(Connection& c, WorkItem item);

template <class R>
host::Async<R> call_on(std::shared_ptr<Connection> impl, std::function<R(sqlite3*)> work) {
  // Carried as optional so that R need not be default-constructible.
  using Slot = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
  auto executor = co_await asio::this_coro::executor;
  auto initiate = [impl, executor, work = std::move(work)](auto handler) mutable {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    auto closed = [] { return std::make_exception_ptr(DbError("ConnectionClosed")); };
    bool queued = impl && enqueue(*impl, [work = std::move(work), shared, closed](sqlite3* db) mutable {
      std::exception_ptr error;
      Slot value{};
      if (!db) {
        error = closed();
      } else {
        try {
          if constexpr (std::is_void_v<R>) {
            work(db);
            value = true;
          } else {
            value.emplace(work(db));
          }
        } catch (...) {
          error = std::current_exception();
        }
      }
      // The awaiting task goes on here, on the connection's thread, up to its
      // next wait: posting it back to the pool would cost one more thread
      // hand-over per statement. A task that queues its next item on this
      // same connection suspends again and the item runs after this one
      // returns; a task that drops its last handle here only closes the queue.
      (*shared)(error, std::move(value));
    });
    if (!queued) asio::post(executor, [shared, error = closed()]() mutable { (*shared)(error, Slot{}); });
  };
  auto slot = co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, Slot)>(
      std::move(initiate), asio::use_awaitable);
  if constexpr (!std::is_void_v<R>) co_return std::move(*slot);
  else (void)slot;
}
}  // namespace detail

// Not a coroutine itself: the work item is wrapped before anything is
// suspended, so a temporary lambda passed by the caller is consumed at once.
template <class F>
auto ConnectionHandle::call(F work) -> host::Async<std::invoke_result_t<F, sqlite3*>> {
  using R = std::invoke_result_t<F, sqlite3*>;
  return detail::call_on<R>(impl, std::function<R(sqlite3*)>(std::move(work)));
}

}  // namespace quillvane::db
