// The asynchronous runtime: one shared pool of worker threads (at least one
// per logical CPU) running C++20 coroutines through standalone Asio. Waits
// (timers, database replies, HTTP transfers) are awaited, never blocked on, so
// a long wait never holds a worker.
#pragma once
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <functional>

namespace host {

template <class T>
using Async = asio::awaitable<T>;

// The shared runtime, created on first use.
asio::thread_pool& pool();

// Runs `fn` on a pool worker.
void spawn_blocking(std::function<void()> fn);

// Awaitable pause on the pool's timers.
Async<void> sleep_for(std::chrono::milliseconds d);

// Runs a coroutine to completion on the shared pool and blocks the calling
// thread until it ends (start-up hook, tests). Rethrows its exception.
template <class T>
T block_on(Async<T> task);

// Runs `fn` on the GTK main thread (g_main_context_invoke in the real host;
// a plain call where no main loop exists, e.g. unit tests).
void run_on_main(std::function<void()> fn);
// Installed by the GUI backend once its main loop exists.
void set_main_invoker(std::function<void(std::function<void()>)> invoker);

}  // namespace host

#include "host/async_impl.hpp"
