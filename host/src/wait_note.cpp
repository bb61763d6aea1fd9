/*
 * Tracks what threads are waiting on. Each WaitNote puts a note with its thread and start time
 * into one process-wide list for its lifetime, and describe_waits renders the open notes, such as
 * "saving (main thread, for 3 s)".
 */
#include "host/wait_note.hpp"

#include <fmt/format.h>

#include <chrono>
#include <list>
#include <mutex>
#include <utility>

namespace host {

namespace {

struct Note {
  std::uint64_t id;
  std::string what;
  std::thread::id thread;
  std::chrono::steady_clock::time_point since;
};

std::mutex notes_mu;
std::uint64_t next_id = 0;
std::list<Note>& notes() {
  // Never destroyed: a note may still be open on another thread when the
  // process ends.
  static auto* list = new std::list<Note>();
  return *list;
}

}  // namespace

WaitNote::WaitNote(std::string what) {
  Note note{0, std::move(what), std::this_thread::get_id(), std::chrono::steady_clock::now()};
  std::lock_guard lock(notes_mu);
  // Ids start at 1 and are read and bumped only under notes_mu, so the destructor removes exactly
  // this note.
  id_ = note.id = ++next_id;
  notes().push_back(std::move(note));
}

WaitNote::~WaitNote() {
  std::lock_guard lock(notes_mu);
  notes().remove_if([this](const Note& n) { return n.id == id_; });
}

std::string describe_waits(std::thread::id main_thread) {
  std::list<Note> open;
  {
    std::lock_guard lock(notes_mu);
    // A copy, so the formatting below runs without holding the lock.
    open = notes();
  }
  // The main thread's steps first: they are what holds the close.
  open.sort([&](const Note& a, const Note& b) { return (a.thread == main_thread) > (b.thread == main_thread); });
  const auto now = std::chrono::steady_clock::now();
  std::string text;
  for (const auto& n : open) {
    if (!text.empty()) text += ", ";
    // Whole seconds, truncated: a wait of 1.9 s shows as 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - n.since).count();
    text += fmt::format("{} ({}, for {} s)", n.what, n.thread == main_thread ? "main thread" : "another thread",
                        seconds);
  }
  return text;
}

}  // namespace host
