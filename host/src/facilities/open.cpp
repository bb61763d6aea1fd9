// Clipboard writing, shell open and the URL opener. Targets go to GIO's
// default handler for their scheme; no shell ever sees them.
#include <fmt/format.h>
#include <gio/gio.h>

#include <regex>

#include "host/async.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host {

UriLauncher gio_uri_launcher() {
  return [](const std::string& uri) -> std::optional<std::string> {
    GError* err = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) return std::nullopt;
    std::string text = err ? err->message : "no application can open it";
    if (err) g_error_free(err);
    return text;
  };
}

bool shell_target_allowed(const std::string& pattern, const std::string& target) {
  if (pattern.empty()) return false;
  try {
    // The whole target must match, so nothing can ride along after a line break.
    return std::regex_match(target, std::regex(pattern, std::regex::ECMAScript));
  } catch (const std::regex_error&) {
    return false;
  }
}

bool url_in_scope(const PermissionTable& table, const std::string& url) {
  for (char ch : url)
    if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f) return false;
  std::string lower;
  for (char ch : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const auto& prefix : table.url_scope) {
    if (!lower.starts_with(prefix) || lower.size() == prefix.size()) continue;
    if (prefix.ends_with("//")) {
      // An HTTP(S) address needs a host: "https:///x" and "https://" alone are not addresses.
      auto rest = std::string_view(lower).substr(prefix.size());
      if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') continue;
    }
    return true;
  }
  return false;
}

namespace facilities {

void register_clipboard(App& app, std::shared_ptr<State> state) {
  app.facilities().add("plugin:clipboard-manager|write_text", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      if (!state->platform.clipboard) throw std::runtime_error(not_provided_text(c.name));
      auto text = required_arg<std::string>(c, "text", read_string);
      run_on_main([state, c, text]() {
        if (auto err = state->platform.clipboard->write_text(text))
          c.reply->reject(fmt::format("failed to write to the clipboard: {}", *err));
        else
          c.reply->resolve(nullptr);
      });
    });
  });
}

namespace {

// A target with a NUL is refused: the system would open it cut short at the
// NUL, which is not the target that was checked.
std::string target_arg(const CommandMessage& c, std::string_view key) {
  auto target = required_arg<std::string>(c, key, read_string);
  if (target.find('\0') != std::string::npos)
    throw ArgError(invalid_args_text(key, c.name, "a URL must not contain a NUL character"));
  return target;
}

void launch(const std::shared_ptr<State>& state, CommandMessage& c, const std::string& target) {
  if (!state->platform.open_uri) throw std::runtime_error(not_provided_text(c.name));
  if (c.args.contains("with") && !c.args["with"].is_null())
    throw std::runtime_error("opening with a chosen program is not allowed");
  if (auto err = state->platform.open_uri(target)) throw std::runtime_error(fmt::format("failed to open {}: {}", target, *err));
  c.reply->resolve(nullptr);
}
}  // namespace

void register_shell(App& app, std::shared_ptr<State> state) {
  app.facilities().add("plugin:shell|open", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      auto target = target_arg(c, "path");
      if (!shell_target_allowed(c.app->context().config.shell_open_pattern, target))
        throw std::runtime_error(fmt::format("shell open refused {}: the target does not match the allowed pattern", target));
      launch(state, c, target);
    });
  });
}

void register_opener(App& app, std::shared_ptr<State> state) {
  app.facilities().add("plugin:opener|open_url", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      auto url = target_arg(c, "url");
      if (!url_in_scope(*state->table, url)) throw std::runtime_error(fmt::format("the URL opener refused {}: the address is outside its scope", url));
      launch(state, c, url);
    });
  });
}

}  // namespace facilities
}  // namespace host
