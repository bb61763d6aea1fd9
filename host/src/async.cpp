#include "host/async.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

namespace host {

asio::thread_pool& pool() {
  // At least one worker per logical CPU, and never fewer than four so that a
  // single-core machine still serves several commands at once.
  static asio::thread_pool instance(std::max(4u, std::thread::hardware_concurrency()));
  return instance;
}

void spawn_blocking(std::function<void()> fn) { asio::post(pool(), std::move(fn)); }

Async<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

namespace {
std::mutex invoker_mu;
std::function<void(std::function<void()>)> invoker;
}  // namespace

void set_main_invoker(std::function<void(std::function<void()>)> fn) {
  std::lock_guard lock(invoker_mu);
  invoker = std::move(fn);
}

void run_on_main(std::function<void()> fn) {
  std::function<void(std::function<void()>)> current;
  {
    std::lock_guard lock(invoker_mu);
    current = invoker;
  }
  if (current) current(std::move(fn));
  else fn();
}

}  // namespace host
