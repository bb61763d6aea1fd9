/*
 * Keeps a map from facility operation names to handlers, guarded by a mutex. add replaces any
 * handler already registered under the same name. find returns a pointer to the handler in the
 * map, or null for an unknown name.
 */
#include "host/facility.hpp"

namespace host {

bool is_facility_name(std::string_view name) { return name.starts_with("plugin:"); }

void FacilityRegistry::add(std::string op, FacilityHandler handler) {
  std::lock_guard lock(mu_);
  handlers_[std::move(op)] = std::move(handler);
}

const FacilityHandler* FacilityRegistry::find(const std::string& op) const {
  std::lock_guard lock(mu_);
  auto it = handlers_.find(op);
  return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace host
