// The application state: AI preferences and system prompts, behind one mutex.
// (The settings work fills in AppStateInner; lib.cpp only uses what is here.)
#pragma once
#include <filesystem>
#include <memory>
#include <mutex>

#include "host/app.hpp"

namespace quillvane {

struct AppStateInner;

// The managed state: one mutex around AppStateInner, registered once.
struct AppState {
  std::mutex mutex;
  std::unique_ptr<AppStateInner> inner;  // guarded by mutex
  AppState();
  ~AppState();
};

// Loads preferences and system prompts from `data_dir` (defaults when missing
// or unreadable) and builds the provider clients. Never fails.
std::shared_ptr<AppState> load_app_state(const std::filesystem::path& data_dir);

// Writes both settings files; a failure is logged, never thrown. Blocks.
void save_state_on_close(host::App& app);

}  // namespace quillvane
