// The dialog facility: native message boxes (the page's alert and confirm
// end up here too) and open/save file choosers whose picks join the file scope.
#include <fmt/format.h>
#include <glib.h>

#include <thread>

#include "host/async.hpp"
#include "host/log.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host::facilities {

namespace {

constexpr const char* kTarget = "host::facilities::dialog";

MessageKind kind_of(const CommandMessage& c) {
  auto k = optional_arg<std::string>(c, "kind", read_string).value_or("info");
  if (k == "warning") return MessageKind::Warning;
  if (k == "error") return MessageKind::Error;
  return MessageKind::Info;
}

// The message dialogs block until the user answers, so they wait on a thread
// of their own rather than holding a pool worker or the main thread.
void on_own_thread(CommandMessage call, std::function<void(CommandMessage&)> fn) {
  std::thread([call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); }).detach();
}

// A dialog's options. An ill-typed option is refused, never read as its
// default: "multiple": "yes" taken for false would hand the page one path
// where it asked for several, and a filter list of the wrong shape would
// open a dialog that filters nothing.
struct DialogArgs {
  FileDialogOptions options;
  bool recursive = false;  // open, folders: the pick's whole tree joins the file scope
};

std::vector<FileFilter> read_filters(const Json& options) {
  const Json* list = fields::member(options, "filters");
  if (!list || list->is_null()) return {};
  constexpr auto kUnnamed = fields::KeyInError::Unnamed;
  std::vector<FileFilter> out;
  try {
    if (!list->is_array()) throw JsonError(describe_invalid_type(*list, "a sequence"));
    for (const auto& filter : *list) {
      if (!filter.is_object()) throw JsonError(describe_invalid_type(filter, "struct DialogFilter"));
      out.push_back({fields::required_string(filter, "name", kUnnamed),
                     fields::required_string_list(filter, "extensions", kUnnamed)});
    }
  } catch (const JsonError& e) {
    throw JsonError(fmt::format("{} for key `filters`", e.what()));
  }
  return out;
}

DialogArgs read_dialog_args(const CommandMessage& c) {
  DialogArgs args;
  auto it = c.args.find("options");
  if (it == c.args.end() || it->is_null()) return args;
  const Json& j = *it;
  if (!j.is_object()) throw ArgError(invalid_args_text("options", c.name, describe_invalid_type(j, "struct DialogOptions")));
  FileDialogOptions& o = args.options;
  o.title = optional_member<std::string>(c, j, "title", read_string).value_or("");
  o.default_path = checked_path(c, "options", optional_member<std::string>(c, j, "defaultPath", read_string).value_or(""));
  try {
    o.multiple = fields::optional_bool(j, "multiple").value_or(false);
    o.directory = fields::optional_bool(j, "directory").value_or(false);
    args.recursive = fields::optional_bool(j, "recursive").value_or(false);
    o.filters = read_filters(j);
  } catch (const JsonError& e) {
    throw ArgError(invalid_args_text("options", c.name, e.what()));
  }
  return args;
}

// A pick the page cannot be told: a path that is not valid UTF-8, or that
// leads through a link to one. JSON cannot carry it, and with U+FFFD in
// place of its bad bytes it would name another file; so the whole pick is
// refused with an error that shows the bytes, and nothing joins the scope.
std::optional<std::string> unusable_pick(const std::vector<std::string>& paths) {
  for (const auto& p : paths)
    if (auto err = path_not_utf8_error(p)) return err;
  return std::nullopt;
}

void remember(const std::shared_ptr<FileScopes>& scopes, const std::vector<std::string>& paths, bool directory,
              bool recursive) {
  for (const auto& p : paths) {
    auto err = directory ? scopes->allow_directory(p, recursive) : scopes->allow_file(p);
    if (err) log::warn(kTarget, "Failed to persist the file scope: {}", *err);
  }
}

void refuse_pick(const CommandMessage& c, const std::string& error) {
  log::warn(kTarget, "A pick in the file dialog was refused: {}", error);
  c.reply->reject(error);
}

// The chooser for a download starts in the user's Downloads folder (home
// when there is none), never in the program's working directory.
std::filesystem::path download_folder() {
  std::error_code ec;
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads && std::filesystem::is_directory(downloads, ec)) return downloads;
  return g_get_home_dir();
}

// A download is saved only where the user picks in the save dialog; the
// pick joins the file scope as every dialog pick does.
class SaveDialogDownloads : public DownloadHandler {
 public:
  SaveDialogDownloads(std::shared_ptr<State> state, App& app) : state_(std::move(state)), app_(app) {}
  void choose_destination(const std::string& file_name,
                          std::function<void(std::optional<std::string>)> done) override {
    if (!state_->platform.file_dialogs) return done(std::nullopt);
    FileDialogOptions opts;
    opts.title = kDownloadDialogTitle;
    opts.default_path = (download_folder() / file_name).string();
    auto scopes = state_->scopes_for(app_);
    state_->platform.file_dialogs->save(opts, [scopes, done](std::optional<std::vector<std::string>> picked) {
      if (!picked || picked->empty()) return done(std::nullopt);
      // An unusable pick is handed on without joining the scope: the
      // download refuses it and tells the page why.
      if (!unusable_pick({picked->front()})) remember(scopes, {picked->front()}, false, false);
      done(picked->front());
    });
  }

 private:
  std::shared_ptr<State> state_;
  App& app_;
};

}  // namespace

void register_dialog(App& app, std::shared_ptr<State> state) {
  auto& reg = app.facilities();
  app.set_download_handler(std::make_shared<SaveDialogDownloads>(state, app));

  reg.add("plugin:dialog|message", [](CommandMessage&& call) {
    guarded(call, [](CommandMessage& c) {
      auto text = required_arg<std::string>(c, "message", read_string);
      auto title = optional_arg<std::string>(c, "title", read_string).value_or(c.app->context().config.product_name);
      auto kind = kind_of(c);
      on_own_thread(c, [text, title, kind](CommandMessage& c2) {
        c2.app->dialogs().message(title, text, kind);
        c2.reply->resolve(nullptr);
      });
    });
  });

  auto question = [](const char* ok_default, const char* cancel_default) {
    return [ok_default, cancel_default](CommandMessage&& call) {
      guarded(call, [&](CommandMessage& c) {
        auto text = required_arg<std::string>(c, "message", read_string);
        auto title = optional_arg<std::string>(c, "title", read_string).value_or(c.app->context().config.product_name);
        auto ok = optional_arg<std::string>(c, "okLabel", read_string).value_or(ok_default);
        auto cancel = optional_arg<std::string>(c, "cancelLabel", read_string).value_or(cancel_default);
        auto kind = kind_of(c);
        on_own_thread(c, [=](CommandMessage& c2) { c2.reply->resolve(c2.app->dialogs().ask(title, text, ok, cancel, kind)); });
      });
    };
  };
  reg.add("plugin:dialog|ask", question("Yes", "No"));
  reg.add("plugin:dialog|confirm", question("Ok", "Cancel"));

  reg.add("plugin:dialog|open", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      if (!state->platform.file_dialogs) throw std::runtime_error(not_provided_text(c.name));
      auto args = read_dialog_args(c);
      FileDialogOptions opts = args.options;
      bool recursive = args.recursive;
      auto scopes = state->scopes_for(*c.app);
      run_on_main([state, c, opts, recursive, scopes]() {
        state->platform.file_dialogs->open(opts, [c, opts, recursive, scopes](std::optional<std::vector<std::string>> picked) {
          if (!picked || picked->empty()) return c.reply->resolve(nullptr);
          if (auto err = unusable_pick(*picked)) return refuse_pick(c, *err);
          remember(scopes, *picked, opts.directory, recursive);
          if (opts.multiple) c.reply->resolve(*picked);
          else c.reply->resolve(picked->front());
        });
      });
    });
  });

  reg.add("plugin:dialog|save", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      if (!state->platform.file_dialogs) throw std::runtime_error(not_provided_text(c.name));
      auto opts = read_dialog_args(c).options;
      opts.multiple = false;
      opts.directory = false;
      auto scopes = state->scopes_for(*c.app);
      run_on_main([state, c, opts, scopes]() {
        state->platform.file_dialogs->save(opts, [c, scopes](std::optional<std::vector<std::string>> picked) {
          if (!picked || picked->empty()) return c.reply->resolve(nullptr);
          if (auto err = unusable_pick(*picked)) return refuse_pick(c, *err);
          remember(scopes, {picked->front()}, false, false);
          c.reply->resolve(picked->front());
        });
      });
    });
  });
}

}  // namespace host::facilities
