// Native modal dialogs. Every call blocks the calling thread until the user
// answers; from a worker thread the dialog is shown by the main thread.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class MessageKind { Info, Warning, Error };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with one button ("Ok").
  virtual void message(const std::string& title, const std::string& text, MessageKind kind) = 0;
  // A question with two buttons; true when the first (ok) button was chosen.
  virtual bool ask(const std::string& title, const std::string& text, const std::string& ok_label,
                   const std::string& cancel_label, MessageKind kind) = 0;
};

}  // namespace host
