// What the program is waiting for at this moment. A step that may block for
// long (a call to the keyring, the save on close) keeps a note while it runs,
// so that a stop which cannot wait for it can say what it left unfinished.
#pragma once
#include <cstdint>
#include <string>
#include <thread>

namespace host {

class WaitNote {
 public:
  // `what` names the step as a user would read it: "a call to the keyring".
  explicit WaitNote(std::string what);
  ~WaitNote();
  WaitNote(const WaitNote&) = delete;
  WaitNote& operator=(const WaitNote&) = delete;

 private:
  std::uint64_t id_;
};

// The notes open now, the main thread's first, each group oldest first, with
// its thread and its age, as in
// "the settings save on close (main thread, for 6 s), a call to the keyring
// (another thread, for 7 s)"; empty when nothing is noted. Never waits for a
// step: the notes' own lock is only ever held to add, remove or copy one.
std::string describe_waits(std::thread::id main_thread);

}  // namespace host
