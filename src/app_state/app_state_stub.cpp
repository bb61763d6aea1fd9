// Stand-in until the settings work lands; replaced by app_state.cpp.
#include "src/app_state/app_state.hpp"

namespace quillvane {
struct AppStateInner {};
AppState::AppState() : inner(std::make_unique<AppStateInner>()) {}
AppState::~AppState() = default;
std::shared_ptr<AppState> load_app_state(const std::filesystem::path&) { return std::make_shared<AppState>(); }
void save_state_on_close(host::App&) {}
}  // namespace quillvane
