// How the process's allocator treats memory that a command's connection frees.
#pragma once

namespace quillvane::db {

// Keeps freed memory in the process for the next command instead of giving it
// back to the system at once. Called before the first connection opens;
// cheap after the first call.
void reuse_freed_memory();

}  // namespace quillvane::db
