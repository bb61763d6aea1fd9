#pragma once
// Template part of ConnectionHandle::call; the database work owns this file.
#include <optional>
#include <type_traits>

namespace quillvane::db {

namespace detail {
// Queues `item` on the connection's worker thread; false when the queue is closed.
bool enqueue(Connection& c, std::function<void(sqlite3*)> item);
}  // namespace detail

template <class F>
auto ConnectionHandle::call(F work) -> host::Async<std::invoke_result_t<F, sqlite3*>> {
  using R = std::invoke_result_t<F, sqlite3*>;
  auto executor = co_await asio::this_coro::executor;
  auto initiate = [this, executor, work = std::move(work)](auto handler) mutable {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    bool queued = detail::enqueue(*impl, [work = std::move(work), shared, executor](sqlite3* db) mutable {
      std::exception_ptr error;
      if constexpr (std::is_void_v<R>) {
        try {
          work(db);
        } catch (...) {
          error = std::current_exception();
        }
        asio::post(executor, [shared, error]() mutable { (*shared)(error); });
      } else {
        std::optional<R> value;
        try {
          value.emplace(work(db));
        } catch (...) {
          error = std::current_exception();
        }
        asio::post(executor, [shared, error, value = std::move(value)]() mutable {
          (*shared)(error, value ? std::move(*value) : R{});
        });
      }
    });
    if (!queued) {
      auto closed = std::make_exception_ptr(DbError("ConnectionClosed"));
      if constexpr (std::is_void_v<R>) asio::post(executor, [shared, closed]() mutable { (*shared)(closed); });
      else asio::post(executor, [shared, closed]() mutable { (*shared)(closed, R{}); });
    }
  };
  if constexpr (std::is_void_v<R>)
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(
        std::move(initiate), asio::use_awaitable);
  else
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, R)>(
        std::move(initiate), asio::use_awaitable);
}

}  // namespace quillvane::db
