#include "src/db/work_queue.hpp"

namespace quillvane::db {

bool WorkQueue::push(detail::WorkItem item) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || worker_gone_) return false;
    items_.push_back(std::move(item));
  }
  cv_.notify_one();
  return true;
}

void WorkQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_one();
}

// The worker is not woken for the connection alone: it has nothing to do
// until the first item arrives, and each wake-up is a thread hand-over.
void WorkQueue::attach(sqlite3* db) {
  std::lock_guard lock(mu_);
  db_ = db;
}

void WorkQueue::serve() {
  sqlite3* db = nullptr;
  for (;;) {
    detail::WorkItem item;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return closed_ || (db_ && !items_.empty()); });
      db = db_;
      // Closed and drained, or closed before a connection was handed over.
      if (!db || items_.empty()) break;
      item = std::move(items_.front());
      items_.pop_front();
    }
    item(db);
  }
  std::deque<detail::WorkItem> left;
  {
    std::lock_guard lock(mu_);
    worker_gone_ = true;
    left.swap(items_);
  }
  // Nothing can be left in practice (the queue closes only once nobody
  // holds a handle), but an item that is never answered would hang its caller.
  for (auto& item : left) item(nullptr);
  if (db) sqlite3_close(db);
}

}  // namespace quillvane::db
