/*
 * Implements the host's clipboard interface with GTK: write_text puts text on the default
 * display's clipboard, returning an error text only when no display exists.
 */
#include <gtk/gtk.h>

#include "host/clipboard.hpp"

namespace host::gtk {

namespace {

class GtkClipboard : public Clipboard {
 public:
  std::optional<std::string> write_text(const std::string& text) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::string("no display");
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_clipboard() { return std::make_shared<GtkClipboard>(); }

}  // namespace host::gtk
