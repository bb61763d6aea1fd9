#pragma once
#include "host/app_context.hpp"

namespace quillvane::config {

// The whole configuration compiled into the program, assembled once.
host::AppContext build_app_context();

}  // namespace quillvane::config
