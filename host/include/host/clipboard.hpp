// Writing text to the system clipboard (the one clipboard operation the
// interface is granted). Called on the main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace host {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Returns the error text, or nullopt on success.
  virtual std::optional<std::string> write_text(const std::string& text) = 0;
};

namespace gtk {
std::shared_ptr<Clipboard> make_clipboard();
}  // namespace gtk

}  // namespace host
