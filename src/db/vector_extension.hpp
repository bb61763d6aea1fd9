// sqlite-vec's vec0.so, registered so that every connection has it.
#pragma once

namespace quillvane::db {

// Registers the vector-search extension for every connection opened from now
// on. Cheap after the first call; a missing library is logged once and
// connections open without it.
void register_vector_extension();

}  // namespace quillvane::db
