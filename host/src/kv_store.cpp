#include "host/kv_store.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "host/fs_util.hpp"
#include "host/log.hpp"

namespace host {

namespace {

// A store holds settings; a file this large means something went wrong, and
// writing it would only make every later start slow.
constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

constexpr const char* kLogTarget = "host::kv_store";

class FileStore : public KvStore {
 public:
  // Throws when something other than a regular file sits at `path`.
  explicit FileStore(std::filesystem::path path) : path_(std::move(path)) { load(); }

  const std::filesystem::path& path() const override { return path_; }

  std::optional<Json> get(const std::string& key) const override {
    std::lock_guard lock(mu_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
  }

  void set(const std::string& key, Json value) override {
    std::lock_guard lock(mu_);
    data_[key] = std::move(value);
  }

  bool remove(const std::string& key) override {
    std::lock_guard lock(mu_);
    return data_.erase(key) > 0;
  }

  bool has(const std::string& key) const override {
    std::lock_guard lock(mu_);
    return data_.contains(key);
  }

  std::vector<std::string> keys() const override {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
    return out;
  }

  Json entries() const override {
    std::lock_guard lock(mu_);
    return data_;
  }

  void clear() override {
    std::lock_guard lock(mu_);
    data_ = Json::object();
  }

  void reload() override { load(); }

  std::optional<std::string> save() override {
    // The lock spans serialising and writing so that two saves can never
    // land in the opposite order of the changes they carry.
    std::lock_guard lock(mu_);
    std::string text = data_.dump(2, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kMaxFileBytes)
      return fmt::format("the store would take {} bytes, more than a store file may ({} bytes)", text.size(),
                         kMaxFileBytes);
    // The store's folder is the data folder: private from the start.
    if (auto ec = fs::create_private_directories(path_.parent_path(), path_.parent_path())) return ec.message();
    return fs::write_file_atomic(path_, text);
  }

 private:
  // Only a regular file is read, opened without following a link (the
  // store stays inside its folder) and without an open that could block (a
  // FIFO would hold the store, and every store call queued behind it, until
  // something wrote into it). What else sits there is refused and the
  // store keeps what it had; a missing file starts empty. A file that
  // cannot be read or is not a JSON object starts empty too, and is kept
  // aside under a new name first, since the next save would replace it.
  void load() {
    Json loaded = Json::object();
    auto read = fs::read_regular_file(path_, kMaxFileBytes);
    using Status = fs::RegularRead::Status;
    if (read.status == Status::not_regular) {
      // Left where it is: the store is never loaded, so nothing is written
      // over it or through it either.
      log::error(kLogTarget, "Refused the store file {}: not a regular file", path_.string());
      throw std::runtime_error(fmt::format("failed to read {}: not a regular file", path_.string()));
    }
    if (read.status == Status::failed) fs::keep_damaged_file(kLogTarget, path_, read.error);
    if (read.status == Status::ok) {
      try {
        Json v = parse_strict(read.content);
        if (!v.is_object()) throw JsonError("not a JSON object");
        loaded = std::move(v);
      } catch (const JsonError& e) {
        fs::keep_damaged_file(kLogTarget, path_, e.what());
      }
    }
    std::lock_guard lock(mu_);
    data_ = std::move(loaded);
  }

  std::filesystem::path path_;
  mutable std::mutex mu_;
  Json data_ = Json::object();
};

std::mutex registry_mu;
// Kept for the life of the process: every open of one file answers the same copy.
std::map<std::filesystem::path, std::shared_ptr<KvStore>>& registry() {
  static std::map<std::filesystem::path, std::shared_ptr<KvStore>> stores;
  return stores;
}

}  // namespace

std::shared_ptr<KvStore> open_store(const std::filesystem::path& path) {
  auto key = path.lexically_normal();
  {
    std::lock_guard lock(registry_mu);
    auto it = registry().find(key);
    if (it != registry().end()) return it->second;
  }
  // Read without the registry's lock: one store's file never holds the
  // opening of another.
  auto store = std::make_shared<FileStore>(key);
  std::lock_guard lock(registry_mu);
  // Whoever loaded it first wins; every open answers that one copy.
  return registry().emplace(key, store).first->second;
}

}  // namespace host
