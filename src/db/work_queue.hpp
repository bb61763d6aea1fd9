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
  // Hands the opened connection to the worker. Until then the worker waits;
  // a queue closed before any connection arrived ends it with nothing to close.
  void attach(sqlite3* db);
  // Runs on the worker thread for the connection's whole life: waits for the
  // connection, serves the items in order until the queue is closed and
  // drained, answers any item left over with nullptr, then closes the
  // connection.
  void serve();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<detail::WorkItem> items_;
  sqlite3* db_ = nullptr;     // set once by attach
  bool closed_ = false;       // every handle dropped
  bool worker_gone_ = false;  // the worker left its loop
};

}  // namespace quillvane::db
