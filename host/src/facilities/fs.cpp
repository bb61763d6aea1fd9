// File access for the interface: every path is resolved and checked against
// the file scopes before it is touched, and the resolved path is what gets
// opened (never following a link in its last component).
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "host/crypto.hpp"
#include "host/fs_util.hpp"
#include "host/json_fields.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host::facilities {

namespace {

// A relative path is joined to options.baseDir ("AppData", "AppConfig",
// "AppLocalData", "AppCache", "AppLog"); an absolute one is taken as it is.
std::string full_path(const CommandMessage& call) {
  std::string path = checked_path(call, "path", required_arg<std::string>(call, "path", read_string));
  auto opts = call.args.find("options");
  std::optional<std::string> base;
  if (opts != call.args.end()) base = optional_member<std::string>(call, *opts, "baseDir", read_string);
  if (!base || path.starts_with('/')) return path;
  const AppDirs& d = call.app->dirs();
  std::filesystem::path root;
  if (*base == "AppData") root = d.data;
  else if (*base == "AppConfig") root = d.config;
  else if (*base == "AppLocalData") root = d.local_data;
  else if (*base == "AppCache") root = d.cache;
  else if (*base == "AppLog") root = d.log;
  else throw ArgError(invalid_args_text("options", call.name, fmt::format("unknown base directory {}", *base)));
  return (root / path).string();
}

std::filesystem::path in_scope(State& s, const CommandMessage& call) {
  auto r = s.scopes_for(*call.app)->resolve(call.name, full_path(call));
  if (auto* err = std::get_if<std::string>(&r)) throw std::runtime_error(*err);
  return std::get<std::filesystem::path>(r);
}

}  // namespace

std::string read_regular_file(const std::filesystem::path& p) {
  using Status = fs::RegularRead::Status;
  auto read = fs::read_regular_file(p);
  switch (read.status) {
    case Status::ok: return std::move(read.content);
    case Status::missing: read.error = std::strerror(ENOENT); break;
    case Status::not_regular: read.error = "not a regular file"; break;
    case Status::failed: break;
  }
  throw std::runtime_error(fmt::format("failed to read {}: {}", p.string(), read.error));
}

// Written beside the file and renamed over it, so a write that fails half
// way (a full disk) leaves the old file whole instead of its first part.
void write_regular_file(const std::filesystem::path& p, std::string_view contents) {
  if (auto err = fs::replace_regular_file(p, contents))
    throw std::runtime_error(fmt::format("failed to write {}: {}", p.string(), *err));
}

namespace {

bool recursive_option(const CommandMessage& c) {
  auto o = c.args.find("options");
  if (o == c.args.end() || !o->is_object()) return false;
  try {
    return fields::optional_bool(*o, "recursive").value_or(false);
  } catch (const JsonError& e) {
    throw ArgError(invalid_args_text("options", c.name, e.what()));
  }
}

}  // namespace

void register_fs(App& app, std::shared_ptr<State> state) {
  auto& reg = app.facilities();
  auto add = [&](const char* op, std::function<void(State&, CommandMessage&)> fn) {
    reg.add(fmt::format("plugin:fs|{}", op), [state, fn = std::move(fn)](CommandMessage&& call) {
      guarded_blocking(std::move(call), [state, fn](CommandMessage& c) { fn(*state, c); });
    });
  };
  add("read_text_file", [](State& s, CommandMessage& c) { c.reply->resolve(read_regular_file(in_scope(s, c))); });
  add("write_text_file", [](State& s, CommandMessage& c) {
    auto p = in_scope(s, c);
    write_regular_file(p, required_arg<std::string>(c, "contents", read_string));
    c.reply->resolve(nullptr);
  });
  // Binary files cross the bridge as standard base64 text: JSON has no bytes,
  // and a file read as text would lose whatever is not valid UTF-8.
  add("read_file", [](State& s, CommandMessage& c) { c.reply->resolve(crypto::base64(read_regular_file(in_scope(s, c)))); });
  add("write_file", [](State& s, CommandMessage& c) {
    auto p = in_scope(s, c);
    auto bytes = crypto::base64_decode_standard(required_arg<std::string>(c, "contents", read_string));
    if (!bytes)
      throw ArgError(invalid_args_text("contents", c.name,
                                       "not valid base64: expected the file's bytes as standard, padded base64 text"));
    write_regular_file(p, *bytes);
    c.reply->resolve(nullptr);
  });
  add("exists", [](State& s, CommandMessage& c) {
    std::error_code ec;
    c.reply->resolve(std::filesystem::exists(in_scope(s, c), ec));
  });
  add("mkdir", [](State& s, CommandMessage& c) {
    auto p = in_scope(s, c);
    bool recursive = recursive_option(c);
    std::error_code ec;
    if (recursive) std::filesystem::create_directories(p, ec);
    else std::filesystem::create_directory(p, ec);
    if (ec) throw std::runtime_error(fmt::format("failed to create {}: {}", p.string(), ec.message()));
    c.reply->resolve(nullptr);
  });
}

}  // namespace host::facilities
