// Key-value store files: JSON objects of key/value pairs, one loaded copy per
// file, written pretty-printed (two-space indent) and rewritten whole.
// (Interface; the store work implements it in host/src/kv_store.cpp.)
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/json.hpp"

namespace host {

class KvStore {
 public:
  virtual ~KvStore() = default;
  virtual const std::filesystem::path& path() const = 0;
  virtual std::optional<Json> get(const std::string& key) const = 0;
  virtual void set(const std::string& key, Json value) = 0;
  virtual bool remove(const std::string& key) = 0;  // true when the key was there
  virtual bool has(const std::string& key) const = 0;
  virtual std::vector<std::string> keys() const = 0;
  virtual Json entries() const = 0;  // the whole object
  virtual void clear() = 0;
  // Reads the file again; throws, keeping what it had, when something other
  // than a regular file sits at the path.
  virtual void reload() = 0;
  // Writes the file (mode 0600, atomically); returns the error text or nullopt.
  virtual std::optional<std::string> save() = 0;
};

// The one loaded copy of the store at `path` (an absolute path), loading it on
// first use; a missing or unreadable file starts empty. Only a regular file
// is read: a link (never followed), a FIFO, a device or a folder at `path`
// is refused with std::runtime_error "failed to read <path>: not a regular
// file", and nothing is opened that could block.
std::shared_ptr<KvStore> open_store(const std::filesystem::path& path);

}  // namespace host
