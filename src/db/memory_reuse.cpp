#include "src/db/memory_reuse.hpp"

#include <malloc.h>

#include <mutex>

namespace quillvane::db {

// Every command opens a connection on a thread of its own, fills a fresh page
// cache, builds its answer, and frees all of it when it ends. With glibc's
// defaults the free space at the top of an arena beyond 128 KiB goes back to
// the system at once, and blocks from 128 KiB up (a large item's content, an
// answer's text) get a mapping of their own that is unmapped when freed; the
// next command then touches every one of those pages anew, and each first
// touch is a page fault. Measured here, that doubled the time of a first
// page of 20 items (most of it in the page cache) and of writing its answer.
// The limits below keep up to 32 MiB of freed space per arena for reuse and
// map only blocks of 4 MiB or more.
void reuse_freed_memory() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  });
}

}  // namespace quillvane::db
