/*
 * Bridges a coroutine to a blocking caller: block_on spawns it on the shared pool and waits on a
 * promise that the completion handler fills with the coroutine's value or exception.
 */
#pragma once
#include <future>
#include <optional>

namespace host {

template <class T>
T block_on(Async<T> task) {
  std::promise<T> done;
  auto fut = done.get_future();
  // The handler captures done by reference; this is sound only because fut.get() below keeps this
  // frame alive until the handler has run.
  asio::co_spawn(pool(), std::move(task), [&done](std::exception_ptr e, auto... value) {
    if (e) done.set_exception(e);
    else done.set_value(std::move(value)...);
  });
  return fut.get();
}

// For void the handler receives only the exception pointer, so set_value takes no argument.
template <>
inline void block_on<void>(Async<void> task) {
  std::promise<void> done;
  auto fut = done.get_future();
  asio::co_spawn(pool(), std::move(task), [&done](std::exception_ptr e) {
    if (e) done.set_exception(e);
    else done.set_value();
  });
  fut.get();
}

}  // namespace host
