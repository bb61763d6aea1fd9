// Facility operations: the platform services the page may call, under names
// of the form "plugin:<facility>|<operation>" (they can never collide with an
// application command, whose names are lower case with underscores). Every
// facility call is checked against the window's permissions before it runs.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/command.hpp"
#include "host/json.hpp"

namespace host {

// A facility operation is called like a command: its message carries the
// operation's name ("plugin:store|get"), its arguments and its reply.
using FacilityHandler = std::function<void(CommandMessage&&)>;

bool is_facility_name(std::string_view name);  // starts with "plugin:"

class FacilityRegistry {
 public:
  void add(std::string op, FacilityHandler handler);
  // nullptr when no service provides the operation.
  const FacilityHandler* find(const std::string& op) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, FacilityHandler> handlers_;
};

// Decides whether window `window_label` on page origin `origin` may call `op`;
// returns the refusal text, or nullopt when it may. Installed by the
// permission service; with none installed every facility call is refused.
using PermissionCheck =
    std::function<std::optional<std::string>(const std::string& op, const std::string& window_label,
                                             const std::string& origin)>;

}  // namespace host
