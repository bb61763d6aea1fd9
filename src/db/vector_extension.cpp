#include "src/db/vector_extension.hpp"

#include <dlfcn.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/log.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::connection";

using EntryPoint = int (*)(sqlite3*, char**, const sqlite3_api_routines*);

std::filesystem::path exe_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : exe.parent_path();
}

// Only places found from the running executable (or named by the user):
// an installed copy must keep working after the tree it was built from is
// gone, so no build-time absolute path is compiled in.
//   1. beside the executable: the build tree, where the build copies it;
//   2. where the install rules put it, relative to the installed executable
//      (QV_VEC0_INSTALLED, e.g. "../lib/quillvane/vec0.so");
//   3. QUILLVANE_VEC0: test programs, which sit next to neither.
EntryPoint load_vec0() {
  std::vector<std::filesystem::path> candidates;
  if (auto dir = exe_dir(); !dir.empty()) {
    candidates.push_back(dir / "vec0.so");
#ifdef QV_VEC0_INSTALLED
    candidates.push_back((dir / QV_VEC0_INSTALLED).lexically_normal());
#endif
  }
  if (const char* env = std::getenv("QUILLVANE_VEC0"); env && *env) candidates.emplace_back(env);
  std::string last_error = "vec0.so not found";
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      last_error = e ? e : "dlopen failed";
      continue;
    }
    if (void* sym = dlsym(lib, "sqlite3_vec_init")) {
      host::log::info(kTarget, "Vector extension loaded from {}", path.string());
      return reinterpret_cast<EntryPoint>(sym);
    }
    last_error = fmt::format("{} has no sqlite3_vec_init", path.string());
    dlclose(lib);
  }
  host::log::warn(kTarget, "Vector extension unavailable: {}", last_error);
  return nullptr;
}

// sqlite3_auto_extension keeps one registration per entry point; its result
// code is deliberately not examined (the extension is optional).
void auto_register_vec0() {
  if (auto entry = load_vec0()) sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(entry));
}

}  // namespace

void register_vector_extension() {
  static std::once_flag once;
  std::call_once(once, auto_register_vec0);
}

}  // namespace quillvane::db
