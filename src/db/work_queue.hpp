// The first-in-first-out queue of one connection's work items and the loop
// that serves it on the connection's own thread.
#pragma once
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "src/db/connection.hpp"

namespace quillvane::db {

class WorkQueue {
 public:
  // False when the queue is closed or its worker has gone; the item is then
  // not taken.
  bool push(detail::WorkItem item);
  // No item is taken from now on; the worker drains what is queued and ends.
  void close();
  // Runs on the worker thread for the connection's whole life: serves the
  // items in order until the queue is closed and drained, answers any item
  // left over with nullptr, then closes `db`.
  void serve(sqlite3* db);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<detail::WorkItem> items_;
  bool closed_ = false;       // every handle dropped
  bool worker_gone_ = false;  // the worker left its loop
};

}  // namespace quillvane::db
