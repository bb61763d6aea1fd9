// Managed state: values the application registers once, by type, and that
// commands receive from the host.
#pragma once
#include <any>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace host {

class StateRegistry {
 public:
  // Registers `value` under its type; a second registration of a type is refused.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mu_);
    if (!values_.emplace(std::type_index(typeid(T)), std::move(value)).second)
      throw std::logic_error("state already managed for this type");
  }
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) throw std::logic_error("state not managed for this type");
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace host
